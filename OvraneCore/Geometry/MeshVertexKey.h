#pragma once

#include "Geometry/TopologyTolerance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// A vertex position quantised for welding: each coordinate divided by the quantum (one
// micrometre for a model of ordinary size in millimetres, see TopologyTolerance) and rounded to
// the nearest integer, halves away from zero; a non-finite coordinate gives 0 and a huge one is
// clamped into 32 bits.
struct MeshVertexKey {
    static constexpr double quantum = TopologyTolerance::ordinaryQuantum;

    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;

    MeshVertexKey() = default;
    MeshVertexKey(double px, double py, double pz, double step = quantum)
        : x(quantise(px, step)), y(quantise(py, step)), z(quantise(pz, step))
    {
    }

    static std::int32_t quantise(double value, double step = quantum)
    {
        const double scaled = value / step;
        // Inside the 32-bit range, rounded by hand (truncate, then step away from zero from a
        // half up): exactly std::round, without a library call for each of millions of corners.
        if (scaled > -2147483648.0 && scaled < 2147483648.0) {
            auto rounded = std::int64_t(scaled);
            const double fraction = scaled - double(rounded);
            // Without branches: which way a coordinate rounds is as good as random.
            rounded += std::int64_t(fraction >= 0.5) - std::int64_t(fraction <= -0.5);
            return std::int32_t(std::clamp<std::int64_t>(rounded, std::numeric_limits<std::int32_t>::min(),
                                                         std::numeric_limits<std::int32_t>::max()));
        }
        const double q = std::round(scaled);
        if (!std::isfinite(q))
            return 0;
        if (q <= double(std::numeric_limits<std::int32_t>::min()))
            return std::numeric_limits<std::int32_t>::min();
        if (q >= double(std::numeric_limits<std::int32_t>::max()))
            return std::numeric_limits<std::int32_t>::max();
        return std::int32_t(q);
    }

    friend bool operator==(const MeshVertexKey&, const MeshVertexKey&) = default;
};
