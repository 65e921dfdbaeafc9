#pragma once

#include "Analysis/MeshAnalysis.h"

#include <array>
#include <memory>
#include <vector>

namespace OvraneQuickLook {

// Leaves new elements uninitialised: a buffer that is written whole right after it is sized
// needs no zeroing pass first (millions of floats, and as many fresh pages touched twice).
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U* p, Arguments&&... arguments)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Arguments>(arguments)...);
    }
};

// Flat-shaded, indexed triangles: vertex positions (x y z after each other) and three indices
// per drawn triangle. The view finds each face's normal from the positions while it draws.
struct ModelGeometry {
    std::vector<float, UninitialisedAllocator<float>> positions;
    std::vector<uint32_t, UninitialisedAllocator<uint32_t>> indices;
    // The box of the positions (zero when empty).
    std::array<float, 3> boundsMin{0, 0, 0};
    std::array<float, 3> boundsMax{0, 0, 0};

    size_t vertexCount() const { return positions.size() / 3; }
    size_t triangleCount() const { return indices.size() / 3; }
};

// What one import gives the window: the analysis and the geometry to draw.
struct ImportedModel {
    MeshAnalysis analysis;
    ModelGeometry geometry;
    // Neither reader carries colours, so the scene always gives the default material.
    bool usesEmbeddedMaterials = false;
};

} // namespace OvraneQuickLook
