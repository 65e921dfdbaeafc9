#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "Formats/ModelFileFormat.h"
#include "ModelFiles/ModelConverterError.h"

#include <QString>

#include <vector>

// Converts model files between the formats of the model importer and exporter
// (ModelIOCapabilities), and tells which targets a source format offers. glTF, GLB and 3MF
// sources, which the importer does not read, offer the mesh exporter's formats: the
// application converts them by loading their parts (SceneLoader) and exporting those
// (MeshExporter).
namespace ModelConverter {

// The targets of a source format, never the source itself nor `other`, in the declaration
// order of ModelFileFormat; empty when the importer cannot read the source format. Any thread.
std::vector<ModelFileFormat> exportFormats(ModelFileFormat source);

// Converts the file at source (its extension chooses the reader) to the target format at
// destination. unableToLoadAsset when the source extension cannot be imported, or the
// source is above the loading limits (400 MiB, 4,000,000 triangles); unsupportedExportFormat
// when the target cannot be exported (nothing is read then); exportFailed when the source
// cannot actually be read or the destination written; cancelled when the token is cancelled
// (checked before reading, during the read and before the result is moved into place).
// The result is written beside the destination and renamed over it only on success: a
// failed or cancelled conversion leaves no file. Synchronous: run it on a worker thread.
Result<void, ModelConverterError> convert(const QString& source, ModelFileFormat target, const QString& destination,
                                          const CancellationToken& cancellation = CancellationToken::none());

} // namespace ModelConverter
