/*
 * Lists the targets a source format can offer and runs one conversion as a chain of checks, import
 * and export. The conversion tests both extensions, the token and the file size before it imports
 * anything, so a refused request costs little. The imported scene then goes straight to the
 * exporter with the same token. Every failure from the importer or exporter is mapped to a
 * ModelConverterError, the only error callers see.
 */
#include "ModelFiles/ModelConverter.h"

#include "Geometry/ModelLoadingLimits.h"
#include "ModelFiles/MeshExporter.h"
#include "ModelIO/ModelExporter.h"
#include "ModelIO/ModelIOCapabilities.h"
#include "ModelIO/ModelImporter.h"

#include <QFileInfo>

std::vector<ModelFileFormat> ModelConverter::exportFormats(ModelFileFormat source)
{
    // Answered before the importer is asked, so these three get the mesh exporter's list even
    // though convert refuses a source whose extension the importer cannot read.
    if (source == ModelFileFormat::gltf || source == ModelFileFormat::glb || source == ModelFileFormat::threeMF) {
        const auto formats = MeshExporter::supportedFormats();
        return {formats.begin(), formats.end()};
    }
    if (!ModelIOCapabilities::canImportFileExtension(source.rawValue()))
        return {};
    std::vector<ModelFileFormat> targets;
    for (const ModelFileFormat format : ModelFileFormat::allCases())
        if (format != ModelFileFormat::other && format != source && ModelIOCapabilities::canExportFileExtension(format.rawValue()))
            targets.push_back(format);
    return targets;
}

Result<void, ModelConverterError> ModelConverter::convert(const QString& source, ModelFileFormat target,
                                                          const QString& destination, const CancellationToken& cancellation)
{
    // Only the text after the last dot counts: "part.v2.stl" is tested as "stl", and a name
    // without a dot as an empty extension.
    if (!ModelIOCapabilities::canImportFileExtension(QFileInfo(source).suffix()))
        return fail(ModelConverterError::unableToLoadAsset());
    if (!ModelIOCapabilities::canExportFileExtension(target.rawValue()))
        return fail(ModelConverterError::unsupportedExportFormat());
    if (cancellation.isCancelled())
        return fail(ModelConverterError::cancelled());
    // Only an oversized file reports unableToLoadAsset here; any other failure of the size check
    // becomes exportFailed.
    if (auto size = ModelLoadingLimits::checkFileSize(source, ModelLoadingLimits::maximumFileSize); !size)
        return fail(size.error().kind == SceneLoadingError::Kind::tooLarge ? ModelConverterError::unableToLoadAsset()
                                                                         : ModelConverterError::exportFailed());

    ModelImporter::Options options;
    // The triangle count is not known from the file size, so the importer has to enforce this
    // limit itself.
    options.maximumTriangleCount = ModelLoadingLimits::maximumTriangleCount;
    options.maximumByteCount = std::uint64_t(ModelLoadingLimits::maximumFileSize);
    options.cancellation = cancellation;
    const auto asset = ModelImporter::importFile(source, options);
    if (!asset) {
        switch (asset.error().kind) {
        case ModelIOError::Kind::cancelled:
            return fail(ModelConverterError::cancelled());
        case ModelIOError::Kind::tooLarge:
            return fail(ModelConverterError::unableToLoadAsset());
        // A recorded reader failure is passed on so that the message can name it; without one the
        // source counts as plain exportFailed.
        case ModelIOError::Kind::unreadable:
            // The reader's process ran out of memory or time, stopped or could not start.
            if (asset.error().failure != ReaderFailure::none)
                return fail(ModelConverterError::unableToLoadAsset(asset.error().failure));
            return fail(ModelConverterError::exportFailed());
        default: // a source the importer claims but cannot read
            return fail(ModelConverterError::exportFailed());
        }
    }
    const auto written = ModelExporter::exportScene(*asset->root, destination, target.rawValue(), cancellation);
    if (!written)
        return fail(written.error().kind == ModelIOError::Kind::cancelled ? ModelConverterError::cancelled()
                                                                         : ModelConverterError::exportFailed());
    return {};
}
