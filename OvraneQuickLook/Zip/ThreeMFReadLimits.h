#pragma once

#include <cstdint>

namespace OvraneQuickLook {

// Bounds of one 3MF read; the import uses the defaults.
struct ThreeMFReadLimits {
    int64_t maxEntryCount = 10000;
    int64_t maxModelBytes = 268435456;
    int64_t maxTotalBytes = 536870912;
    int64_t maxVertexCount = 5000000;
    int64_t maxTriangleCount = 5000000;
    // Objects and components placed by the build, all levels together: one object that names
    // itself twice as a component would otherwise expand to 2^33 placements.
    int64_t maxPlacementCount = 1000000;
};

} // namespace OvraneQuickLook
