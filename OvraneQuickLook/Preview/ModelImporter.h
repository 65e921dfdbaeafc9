#pragma once

#include "Analysis/ImportedModel.h"
#include "Import/CancellationFlag.h"
#include "Import/MeshData.h"

#include <QString>

#include <span>

namespace OvraneQuickLook::ModelImporter {

// Reads one STL or 3MF file (chosen by its extension, in any case), analyses it and, unless
// asked not to, builds its geometry. Throws ModelImportError. Runs off the GUI thread.
ImportedModel importModel(const QString& path, const CancellationFlag& cancellation = {}, bool buildGeometry = true);

// An STL file's bytes: binary when the length says so (read straight into the analysis and the
// geometry, split across threads), text otherwise.
ImportedModel importSTL(std::span<const uint8_t> bytes, const CancellationFlag& cancellation = {}, bool buildGeometry = true);

// The analysis and, unless asked not to, the geometry of a mesh a reader gave.
ImportedModel importMesh(const MeshData& mesh, const CancellationFlag& cancellation = {}, bool buildGeometry = true);

// The triangles whose corners are valid, indexed, and their box.
ModelGeometry makeGeometry(const std::vector<Vertex>& vertices, const std::vector<MeshData::Triangle>& triangles);

} // namespace OvraneQuickLook::ModelImporter
