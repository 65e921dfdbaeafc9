#pragma once

#include "SceneGraph/ScenePlane.h"

#include <cstdint>
#include <optional>

// What a hit test looks at. Hidden nodes and everything below them are never hit, like
// elements that are not triangles.
struct SceneHitTestOptions {
    // Only nodes whose category bit mask shares a bit with this one are hit (the preview
    // passes 1, the model, so that its overlays on 2 are never picked).
    std::uint32_t categoryBitMask = ~std::uint32_t(0);
    // When given, only points on its kept side (side ≥ 0) are hit: what a clipping plane cut
    // away cannot be clicked.
    std::optional<ScenePlane> clippingPlane;
    // Back faces are hit only where the material is double-sided, as they are drawn.
    bool cullsBackFaces = true;
};
