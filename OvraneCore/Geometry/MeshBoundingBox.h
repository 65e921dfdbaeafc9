#pragma once

#include <array>

// An axis-aligned box in scene units: the box the preview shows and clips against.
struct MeshBoundingBox {
    std::array<double, 3> min{}; // x, y, z
    std::array<double, 3> max{};

    friend bool operator==(const MeshBoundingBox&, const MeshBoundingBox&) = default;
};
