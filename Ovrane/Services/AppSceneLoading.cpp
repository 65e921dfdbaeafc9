/*
 * Converts model files along one of two routes, picked from the source's extension: the model
 * converter, or the shared scene loader followed by the mesh exporter. The first step that fails
 * ends the conversion, and its error travels in ConversionError, which answers for its text and
 * for cancellation whichever error it holds.
 */
#include "Services/AppSceneLoading.h"

#include "ModelFiles/MeshExporter.h"
#include "ModelFiles/ModelConverter.h"
#include "ModelIO/ModelIOCapabilities.h"
#include "ThreeMF/ThreeMFSceneAdapter.h"

#include <QFileInfo>

namespace AppSceneLoading {

const SceneLoader& sharedSceneLoader()
{
    // Built at the first call; C++ runs this initialisation once even when several threads arrive
    // together.
    static const SceneLoader loader(sharedThreeMFSceneDecoder());
    return loader;
}

QString ConversionError::description() const
{
    return std::visit([](const auto& e) { return e.description(); }, error);
}

bool ConversionError::isCancellation() const
{
    if (const auto* loading = std::get_if<SceneLoadingError>(&error))
        return loading->isCancellation();
    // The variant has two alternatives, so what is not a loading error is a converter error, which
    // marks cancellation by its kind.
    return std::get<ModelConverterError>(error).kind == ModelConverterError::Kind::cancelled;
}

Result<void, ConversionError> convertModelFile(const QString& source, ModelFileFormat target, const QString& destination,
                                               const CancellationToken& cancellation)
{
    const QString extension = QFileInfo(source).suffix();
    if (ModelIOCapabilities::canImportFileExtension(extension)) {
        auto converted = ModelConverter::convert(source, target, destination, cancellation);
        if (!converted)
            return fail(ConversionError{converted.error()});
        return {};
    }
    const ModelFileFormat format = ModelFileFormat::fromFileExtension(extension);
    auto parts = sharedSceneLoader().loadParts(source, format, cancellation);
    if (!parts)
        return fail(ConversionError{parts.error()});
    auto exported = MeshExporter::exportParts(*parts, destination, target, cancellation);
    if (!exported)
        return fail(ConversionError{exported.error()});
    return {};
}

} // namespace AppSceneLoading
