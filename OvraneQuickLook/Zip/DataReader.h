#pragma once

#include <cstdint>
#include <span>

namespace OvraneQuickLook {

// Little-endian fixed-width reads at absolute offsets of a file held in memory; a read that
// does not lie wholly inside the bytes throws invalidFile "lecture hors limites".
struct DataReader {
    std::span<const uint8_t> data;

    int64_t size() const { return static_cast<int64_t>(data.size()); }
    uint16_t uint16(int64_t offset) const;
    uint32_t uint32(int64_t offset) const;
    // Two 32-bit halves, low first.
    uint64_t uint64(int64_t offset) const;
    // Whether [offset, offset + length) lies inside the bytes, without overflow.
    bool contains(uint64_t offset, uint64_t length) const
    {
        return offset <= data.size() && length <= data.size() - offset;
    }
};

} // namespace OvraneQuickLook
