#pragma once

#include "ThreeMF/ThreeMFColor.h"

#include <cstdint>
#include <optional>

// The triangles of a mesh that share one colour: triangle numbers [firstTriangle, endTriangle)
// of the mesh's triangle list (triangle n is indices 3n, 3n+1, 3n+2). No colour: the
// triangles carry no usable base-material colour.
struct ThreeMFMaterialGroup {
    std::optional<ThreeMFColor> color;
    std::int64_t firstTriangle = 0;
    std::int64_t endTriangle = 0;

    friend bool operator==(const ThreeMFMaterialGroup&, const ThreeMFMaterialGroup&) = default;
};
