#pragma once

#include "SceneGraph/GeometryElement.h"
#include "SceneGraph/Scene.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The wireframe of the preview: for every triangle mesh of the model (category bit mask
// exactly 1), a child node that draws the mesh's unique edges as black unlit lines over the
// surface, sharing the mesh's vertex source. Collection and attachment run on the main
// thread; the edges are computed on any thread from the meshes' immutable index data.
namespace WireframeOverlay {

inline const QString overlayName = QStringLiteral("ovraneWireframeOverlay");

// The triangle elements of one mesh (sharing the immutable index bytes, never copied) and
// the number of vertices they may name: a triangle naming a vertex beyond them is left out,
// as the renderer never draws it.
struct MeshIndices {
    std::vector<GeometryElement> elements;
    std::int64_t vertexCount = 0;
};

struct Collected {
    std::vector<std::shared_ptr<SceneNode>> nodes;
    std::vector<MeshIndices> indices; // aligned with nodes
};

// The meshes to outline: every node under the root with category bit mask 1, not itself an
// overlay, with a vertex source and at least one triangle element.
Collected collectMeshes(const Scene& scene);

// The unique edges {a, b}, a ≤ b, of all the mesh's triangle elements (an edge shared by two
// triangles or two elements counts once; degenerate edges are kept), as bytes of consecutive
// pairs of 32-bit indices (8 bytes an edge), or none without any edge. The packed keys are
// sorted by their smaller end (a counting sort) and then within each group, and made unique:
// linear memory on fresh huge pages, no hashing.
std::optional<GeometryBuffer> edgeData(const MeshIndices& mesh);

// Adds the overlay node under each mesh node whose edge data is present (the shorter list
// decides), hidden or not.
void attachOverlays(const std::vector<std::optional<GeometryBuffer>>& edges,
                    const std::vector<std::shared_ptr<SceneNode>>& nodes, bool hidden);

// Shows or hides every overlay of the scene.
void setOverlaysHidden(const Scene& scene, bool hidden);
// The number of overlay nodes in the scene.
int overlayCount(const Scene& scene);

// The view scale of the overlay's material: each line vertex moves 0.2 % of its distance
// towards the camera, so that the lines win the depth test against their surface.
inline constexpr float viewScale = 0.998f;

} // namespace WireframeOverlay
