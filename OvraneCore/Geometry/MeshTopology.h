#pragma once

#include <cstdint>
#include <optional>

// The connectivity of a welded mesh.
struct MeshTopology {
    enum class Integrity { sound, open, nonManifold };

    std::int64_t uniqueVertexCount = 0;
    std::int64_t boundaryEdgeCount = 0;    // edges used by exactly one triangle
    std::int64_t nonManifoldEdgeCount = 0; // edges used by three triangles or more
    std::int64_t degenerateTriangleCount = 0;
    // Known only for a closed manifold mesh: true when its signed volume is positive.
    std::optional<bool> hasConsistentOutwardOrientation;

    bool isWatertight() const { return boundaryEdgeCount == 0 && nonManifoldEdgeCount == 0; }
    // Boundary edges take precedence over non-manifold ones.
    Integrity integrity() const
    {
        if (boundaryEdgeCount > 0)
            return Integrity::open;
        if (nonManifoldEdgeCount > 0)
            return Integrity::nonManifold;
        return Integrity::sound;
    }

    friend bool operator==(const MeshTopology&, const MeshTopology&) = default;
};
