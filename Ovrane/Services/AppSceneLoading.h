#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "Core/UserFacingError.h"
#include "Formats/ModelFileFormat.h"
#include "Geometry/SceneLoadingError.h"
#include "ModelFiles/ModelConverterError.h"
#include "ModelFiles/SceneLoader.h"

#include <QString>

#include <variant>

// Where the application reaches the core's model-file machinery with its own 3MF decoder:
// the one shared scene loader (preview, snapshots, conversion, file analysis) and the
// conversion of a model file to another format.
namespace AppSceneLoading {

// The process's scene loader, whose 3MF decoder is sharedThreeMFSceneDecoder().
const SceneLoader& sharedSceneLoader();

// A conversion's failure: the loader's (3MF decoder failures included) or the converter's
// and exporter's, unchanged.
struct ConversionError {
    std::variant<SceneLoadingError, ModelConverterError> error;

    QString description() const;
    bool isCancellation() const;
};

// Converts the file at source to the target format at destination. Sources the model
// importer reads go through ModelConverter; the others (glTF, GLB, 3MF among them) are
// loaded by the shared loader, the format taken from the lower-cased extension, and
// written by MeshExporter (STL or OBJ only). Synchronous: run it on a worker thread.
Result<void, ConversionError> convertModelFile(const QString& source, ModelFileFormat target, const QString& destination,
                                               const CancellationToken& cancellation = CancellationToken::none());

} // namespace AppSceneLoading

static_assert(UserFacingError<AppSceneLoading::ConversionError>);
