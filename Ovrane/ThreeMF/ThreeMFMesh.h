#pragma once

#include "ThreeMF/ThreeMFMaterialGroup.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// One placed mesh object of a 3MF package. Positions are in millimetres and already in build
// space once the build is resolved (while parsing they are in model units); three indices a
// triangle; the material groups are contiguous, ascending from triangle 0 and cover every
// triangle, one per distinct colour in order of first appearance.
struct ThreeMFMesh {
    QString name;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::uint32_t> indices;
    std::vector<ThreeMFMaterialGroup> materialGroups;

    std::int64_t triangleCount() const { return std::int64_t(indices.size() / 3); }
    // The memory the mesh holds, for the decoder's cache bound.
    std::size_t byteCount() const
    {
        return sizeof(ThreeMFMesh) + positions.capacity() * sizeof(positions[0]) + indices.capacity() * sizeof(std::uint32_t)
            + materialGroups.capacity() * sizeof(ThreeMFMaterialGroup) + std::size_t(name.capacity()) * 2;
    }
};
