#pragma once

#include "Import/CancellationFlag.h"
#include "Zip/ThreeMFReadLimits.h"

#include <cstdint>

namespace OvraneQuickLook {

// Vertices and triangles parsed so far, every model part of one package together: the parse
// stops as soon as one count passes its limit, before a huge part is held in memory.
struct ThreeMFParseBudget {
    ThreeMFReadLimits limits;
    int64_t vertexCount = 0;
    int64_t triangleCount = 0;
    bool isExhausted = false;
    CancellationFlag cancellation;
};

} // namespace OvraneQuickLook
