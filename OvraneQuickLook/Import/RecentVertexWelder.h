#pragma once

#include "Import/MeshData.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace OvraneQuickLook {

// Writes triangles as indexed corners, sharing a corner with a recently written vertex at the
// very same position (bit for bit). A software rasteriser shades each vertex it fetches once
// per batch of nearby indices, so the corners that neighbouring triangles share — in the order
// files list them — are shaded once instead of up to six times. The small table forgets old
// vertices: a far-away repeat only gets a vertex of its own, never a wrong one.
class RecentVertexWelder {
public:
    // Positions go to `positions` (three floats each, at most nine per triangle), indices to
    // `indices` (three per triangle), numbered from zero.
    RecentVertexWelder(float* positions, uint32_t* indices) : positions_(positions), indices_(indices) {}

    void addTriangle(const Vertex corners[3])
    {
        for (int k = 0; k < 3; ++k) {
            std::array<uint32_t, 3> bits;
            std::memcpy(bits.data(), corners[k].data(), sizeof bits);
            const uint32_t hash = bits[0] * 0x9E3779B1u ^ bits[1] * 0x85EBCA77u ^ bits[2] * 0xC2B2AE3Du;
            Slot& slot = slots_[hash >> (32 - slotBits)];
            if (slot.index == unused || slot.bits != bits) {
                slot = {bits, vertexCount_++};
                std::memcpy(positions_, corners[k].data(), sizeof bits);
                positions_ += 3;
            }
            *indices_++ = slot.index;
        }
    }

    uint32_t vertexCount() const { return vertexCount_; }

private:
    static constexpr int slotBits = 10;
    static constexpr uint32_t unused = UINT32_MAX;
    struct Slot {
        std::array<uint32_t, 3> bits{};
        uint32_t index = unused;
    };

    std::array<Slot, size_t(1) << slotBits> slots_;
    float* positions_;
    uint32_t* indices_;
    uint32_t vertexCount_ = 0;
};

} // namespace OvraneQuickLook
