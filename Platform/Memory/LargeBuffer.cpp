/*
 * Maps zeroed private memory and asks for huge pages where a range holds whole ones. The size is
 * rounded up by one shared function, which unmap() applies again to find how much to release. The
 * caller must therefore pass unmap() the byte count it gave map().
 */
#include "Memory/LargeBuffer.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace LargeBuffer {

namespace {

constexpr std::size_t hugePageSize = std::size_t(2) << 20;
constexpr std::size_t pageSize = 4096;

// 5000 bytes become 8192 and 3 MiB become 4 MiB; 0 still gives one page, as mmap refuses an empty
// length.
std::size_t mappedSize(std::size_t bytes)
{
    const std::size_t unit = bytes >= hugePageSize ? hugePageSize : pageSize;
    return (std::max<std::size_t>(bytes, 1) + unit - 1) / unit * unit;
}

} // namespace

void adviseHugePages(const void* data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t hugePage = hugePageSize;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // The start is rounded up and the end down: a range from 1 MiB to 5 MiB is advised from 2 to 4
    // MiB.
    const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(hugePage - 1);
    if (data == nullptr || last <= first)
        return;
    // Advice that is refused (no transparent huge pages) leaves ordinary pages: nothing to report.
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}


void* map(std::size_t bytes)
{
    const std::size_t size = mappedSize(bytes);
    // The rounded size decides, so one byte under 2 MiB, rounded up to 2 MiB, is aligned as well.
    if (size < hugePageSize) {
        void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED)
            throw std::bad_alloc();
        return data;
    }
    // One huge page more than needed, then the unaligned ends are given back.
    void* mapped = ::mmap(nullptr, size + hugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    // With 4 MiB wanted and a mapping from 3 to 9 MiB, the block starts at 4 MiB; the parts from 3
    // to 4 and from 8 to 9 are unmapped.
    const std::uintptr_t aligned = (start + hugePageSize - 1) & ~(hugePageSize - 1);
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const std::uintptr_t tail = start + size + hugePageSize - (aligned + size); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    adviseHugePages(reinterpret_cast<void*>(aligned), size);
    return reinterpret_cast<void*>(aligned);
}

void unmap(void* data, std::size_t bytes)
{
    if (data != nullptr)
        ::munmap(data, mappedSize(bytes));
}

} // namespace LargeBuffer
