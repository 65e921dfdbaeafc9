#pragma once

#include "Import/CancellationFlag.h"
#include "Import/ImportedModel.h"
#include "Import/MeshData.h"

#include <QString>

namespace OvraneQuickLook::ModelImporter {

// Reads one STL or 3MF file (chosen by its extension, in any case), analyses it and, unless
// asked not to, builds its geometry. Throws ModelImportError. Runs off the GUI thread.
ImportedModel importModel(const QString& path, const CancellationFlag& cancellation = {}, bool buildGeometry = true);

// Three positions per triangle whose corners are valid, and their box.
ModelGeometry makeGeometry(const std::vector<Vertex>& vertices, const std::vector<MeshData::Triangle>& triangles);

} // namespace OvraneQuickLook::ModelImporter
