#pragma once

#include <cmath>

// How close two corners must be to weld, and how small a triangle must be to count as
// degenerate, for a model of a given size. At an ordinary size in millimetres (10 units or
// more across) they are absolute: corners weld within a micrometre and a triangle whose edge
// cross product is at most 1e-6 is degenerate. A model smaller than that in its file's units
// (most often one saved in metres) gets both scaled down with it, the quantum in proportion to
// its largest extent and the cross product threshold to its square, so that a part saved in
// metres is not read as welded into slivers: its topology is that of the same part in
// millimetres.
struct TopologyTolerance {
    static constexpr double ordinaryQuantum = 0.001;
    static constexpr double ordinaryDegenerateCrossLength = 1e-6;
    static constexpr double ordinaryExtent = 10;

    double quantum = ordinaryQuantum;
    double degenerateCrossLength = ordinaryDegenerateCrossLength;

    // For a model whose box is largestExtent across on its longest side; a box that is empty,
    // flat to a point or not finite keeps the ordinary tolerance.
    static TopologyTolerance forExtent(double largestExtent)
    {
        if (!(largestExtent > 0 && largestExtent < ordinaryExtent) || !std::isfinite(largestExtent))
            return {};
        const double scale = largestExtent / ordinaryExtent;
        return {ordinaryQuantum * scale, ordinaryDegenerateCrossLength * scale * scale};
    }
};
