#pragma once

#include "Geometry/MeshDimensions.h"

#include <QString>

#include <cstdint>
#include <optional>

// The measures of one part of a model with several parts.
struct MeshPartSummary {
    int id = 0; // 1-based position of the part in the inspected list
    std::optional<QString> name;
    std::int64_t triangleCount = 0;
    MeshDimensions dimensions;
    double volumeMM3 = 0; // absolute

    friend bool operator==(const MeshPartSummary&, const MeshPartSummary&) = default;
};
