#pragma once

#include "Geometry/MeshDimensions.h"
#include "Geometry/MeshPartSummary.h"
#include "Geometry/MeshTopology.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

// The measures of a model's triangle meshes, in scene units (millimetres).
struct MeshInspection {
    std::int64_t triangleCount = 0;
    MeshDimensions dimensions;
    double surfaceAreaMM2 = 0;
    double signedVolumeMM3 = 0; // positive for a closed mesh wound counter-clockwise from outside
    double overhangAreaMM2 = 0; // faces pointing down more steeply than 45 degrees
    // Absent when not asked for, above the triangle limit, or when some triangles could not
    // be examined (truncated index data, missing positions, indices out of range).
    std::optional<MeshTopology> topology;
    std::vector<MeshPartSummary> parts; // empty for zero or one part

    double volumeMM3() const { return std::abs(signedVolumeMM3); }
    double volumeCM3() const { return std::abs(signedVolumeMM3) / 1000; }

    friend bool operator==(const MeshInspection&, const MeshInspection&) = default;
};
