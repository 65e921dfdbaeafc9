#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "Formats/ModelFileFormat.h"
#include "Geometry/MeshPart.h"
#include "ModelFiles/ModelConverterError.h"

#include <QString>

#include <span>
#include <vector>

// Our own writer of loaded mesh parts as binary STL or OBJ, every node's transform applied
// (the part's own included) so the vertices are in the model's frame. It serves the formats
// the model converter cannot import (glTF, GLB, 3MF): the application loads their parts with
// the scene loader and hands them here. The file is written atomically (a temporary file
// renamed over the destination), so a failed or cancelled export leaves the destination as
// it was.
namespace MeshExporter {

// stl, then obj.
std::span<const ModelFileFormat> supportedFormats();

// unableToLoadAsset when no part yields a triangle (checked first), unsupportedExportFormat
// for a format other than stl and obj, exportFailed when the file cannot be written or STL
// cannot count the triangles, cancelled when the token is cancelled before the rename.
//
// Binary STL: 80 zero bytes, the triangle count, then per triangle the unit normal of
// (B − A) × (C − A) (zero for a degenerate one), the three corners and a zero attribute.
// OBJ: "# Export Ovrane", then per part "o name" (no name: "piece"; spaces and control
// characters become "_", so a name cannot start a line of its own), its "v x y z" lines and
// its "f a b c" lines numbered across the file from 1; every line ends in a line feed.
// Numbers use NumberText::writeDescription. Triangles naming a vertex outside their
// geometry's positions are dropped; vertices are neither welded nor removed.
Result<void, ModelConverterError> exportParts(const std::vector<MeshPart>& parts, const QString& destination,
                                              ModelFileFormat format,
                                              const CancellationToken& cancellation = CancellationToken::none());

} // namespace MeshExporter
