#pragma once

#include "SceneGraph/GeometryBuffer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

// The primitives of a geometry: indices into its sources, bytesPerIndex bytes each
// (1, 2 or 4, little-endian), over an immutable byte buffer. The declared primitive count
// comes from importers and files; readableTriangleCount() bounds it by the bytes present.
//
// A sequential element has no index bytes: its indices are 0, 1, 2… up to its primitives'
// end (what a reader that shares no vertex, STL, gives), so a model of millions of triangles
// neither keeps nor scans an index buffer of tens of megabytes that says nothing.
struct GeometryElement {
    enum class PrimitiveType { triangles, triangleStrip, line, point, polygon };

    PrimitiveType primitiveType = PrimitiveType::triangles;
    std::int64_t primitiveCount = 0;
    int bytesPerIndex = 4;
    GeometryBuffer data;
    bool sequential = false; // indices 0, 1, 2…, no data

    static GeometryElement make(PrimitiveType type, GeometryBuffer data, std::int64_t primitiveCount, int bytesPerIndex);
    // Triangles over 32-bit indices, taken over without copying (a trailing one or two
    // indices that form no triangle stay in the data and are never read).
    static GeometryElement makeTriangles(std::vector<std::uint32_t>&& indices);
    // Line segments over 32-bit index pairs.
    static GeometryElement makeLines(std::vector<std::uint32_t>&& indices);
    // Triangles over the vertices in order: triangle t is vertices 3t, 3t + 1, 3t + 2.
    static GeometryElement makeSequentialTriangles(std::int64_t triangleCount);

    // The indices the element can give: those the data holds, or any number for a sequential
    // element.
    std::int64_t availableIndexCount() const;

    // Complete triangles that can be read: none unless the type is triangles, the index size
    // 1, 2 or 4 and the declared count above 0; else the smaller of the declared count and
    // the whole triangles the data holds.
    std::optional<std::int64_t> readableTriangleCount() const;

    // The index at position k of the data, widened; k must lie inside the data.
    std::uint32_t index(std::int64_t k) const;

    // Calls body(i0, i1, i2) for each readable triangle in order; the index width is chosen
    // once, not per index. Returns the number of triangles visited.
    template <class Body>
    std::int64_t forEachTriangle(Body&& body) const
    {
        return forEachTriangle(0, std::numeric_limits<std::int64_t>::max(), std::forward<Body>(body));
    }

    // The same for the readable triangles numbered from first up to (not including) last, in
    // order, so that parts of one element can be walked apart (on several threads).
    template <class Body>
    std::int64_t forEachTriangle(std::int64_t first, std::int64_t last, Body&& body) const
    {
        first = std::max<std::int64_t>(first, 0);
        last = std::min(last, readableTriangleCount().value_or(0));
        if (last <= first)
            return 0;
        if (sequential) {
            for (std::int64_t t = first; t < last; ++t)
                body(std::uint32_t(3 * t), std::uint32_t(3 * t + 1), std::uint32_t(3 * t + 2));
            return last - first;
        }
        switch (bytesPerIndex) {
        case 2: walk<std::uint16_t>(first, last, body); break;
        case 1: walk<std::uint8_t>(first, last, body); break;
        default: walk<std::uint32_t>(first, last, body); break;
        }
        return last - first;
    }

private:
    template <class Index, class Body>
    void walk(std::int64_t first, std::int64_t last, Body& body) const
    {
        const std::byte* p = data.data() + first * std::int64_t(3 * sizeof(Index));
        for (std::int64_t t = first; t < last; ++t, p += 3 * sizeof(Index)) {
            Index i[3];
            __builtin_memcpy(i, p, sizeof i);
            body(std::uint32_t(i[0]), std::uint32_t(i[1]), std::uint32_t(i[2]));
        }
    }
};
