#include "Scene/DriverHeap.h"

#include "Import/FreshPages.h"

#include <malloc.h>

#include <cstdlib>
#include <vector>

namespace OvraneQuickLook::DriverHeap {

void reserve(size_t bytes)
{
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD)
    // Allocations up to the largest threshold the allocator accepts come from the heap, and
    // the heap keeps what is freed, so the memory backed here is what the driver gets next.
    constexpr size_t largestHeapAllocation = 32u << 20;
    mallopt(M_MMAP_THRESHOLD, int(largestHeapAllocation));
    mallopt(M_TRIM_THRESHOLD, int(1u << 30));
    // Grown in blocks the heap serves, backed one call each, and given back together: freed
    // next to each other, they become one free stretch at the top of the heap.
    constexpr size_t blockSize = largestHeapAllocation / 2;
    std::vector<void*> blocks;
    for (size_t reserved = 0; reserved < bytes; reserved += blockSize) {
        void* block = std::malloc(blockSize);
        if (!block)
            break;
        blocks.push_back(block);
        prefaultForWriting(block, blockSize);
    }
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
        std::free(*block);
#else
    (void)bytes;
#endif
}

} // namespace OvraneQuickLook::DriverHeap
