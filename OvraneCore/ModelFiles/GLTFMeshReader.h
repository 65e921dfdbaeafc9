#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "Formats/GLBContainer.h"
#include "Geometry/MeshPart.h"
#include "Geometry/SceneLoadingError.h"

#include <QByteArrayView>
#include <QString>

#include <vector>

// Reads the triangle geometry of a glTF 2.0 model, JSON (.gltf, buffers inline as data URIs
// or in files beside it) or GLB container (told by its content, not its extension): positions,
// triangle indices and the node hierarchy with its transforms. Everything read is bounded:
// 400 MiB for the file and each buffer file, 4,000,000 triangles in all, 64 levels of nesting,
// 8 × nodes + 64 node visits, accessor ranges checked without overflow. Errors name "glTF".
namespace GLTFMeshReader {

// One part per top-level node that kept some geometry, in root order, each named after its
// node (else its mesh). Roots are the default scene's nodes; without a usable scene, the
// nodes that are nobody's child (so no geometry is built twice).
Result<std::vector<MeshPart>, SceneLoadingError> loadParts(const QString& path,
                                                           const CancellationToken& cancellation = CancellationToken::none());

// The JSON text and, for a GLB file, its BIN chunk; unreadable("glTF") for a malformed GLB.
Result<GLBContainer::Parts, SceneLoadingError> splitContainer(QByteArrayView content);

} // namespace GLTFMeshReader
