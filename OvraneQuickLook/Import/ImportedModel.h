#pragma once

#include "Analysis/MeshAnalysis.h"

#include <array>
#include <vector>

namespace OvraneQuickLook {

// Flat-shaded, unindexed triangles: three positions and three copies of the face normal per
// drawn triangle, x y z after each other.
struct ModelGeometry {
    std::vector<float> positions;
    std::vector<float> normals;
    // The box of the positions (zero when empty).
    std::array<float, 3> boundsMin{0, 0, 0};
    std::array<float, 3> boundsMax{0, 0, 0};

    size_t vertexCount() const { return positions.size() / 3; }
};

// What one import gives the window: the analysis and the geometry to draw.
struct ImportedModel {
    MeshAnalysis analysis;
    ModelGeometry geometry;
    // Neither reader carries colours, so the scene always gives the default material.
    bool usesEmbeddedMaterials = false;
};

} // namespace OvraneQuickLook
