#pragma once

#include "Geometry/VertexPositions.h"
#include "SceneGraph/SceneGeometry.h"
#include "SceneGraph/SceneMatrix.h"

#include <array>
#include <cstdint>
#include <optional>

// Bounded reads of scene-graph buffers that come from importers and files: the declared
// counts are never trusted, every read is bounded once by the bytes present, and layouts
// that are not handled are refused whole rather than read wrongly. Pure functions.
namespace GeometryBufferReading {

// Readable triangles of an element: none unless triangles of 1-, 2- or 4-byte indices with
// a positive declared count; else the smaller of that count and the complete triangles held.
inline std::optional<std::int64_t> triangleCount(const GeometryElement& element) { return element.readableTriangleCount(); }

// Readable vectors of a three-component source of 4- or 8-byte floats, or none.
inline std::optional<std::int64_t> vectorCount(const GeometrySource& source) { return source.readablePositionCount(); }

// Calls body(i0, i1, i2) for each readable triangle, in order; returns how many.
template <class Body>
std::int64_t forEachTriangle(const GeometryElement& element, Body&& body)
{
    return element.forEachTriangle(std::forward<Body>(body));
}

// The indices of triangle number i, or none when i is negative or not below the readable count.
std::optional<std::array<std::uint32_t, 3>> triangle(std::int64_t i, const GeometryElement& element);

// The positions of the geometry's first vertex source: none without a vertex source or when
// it does not have three components per vector; empty when its layout is otherwise not
// handled; else every readable vector.
std::optional<VertexPositions> vertexPositions(const SceneGeometry& geometry);

// Vertex index transformed by the matrix in single precision, accumulated as
// ((c0 x + c1 y) + c2 z) + c3, widened to double; none when index is not below the count.
std::optional<SceneVector3> worldPosition(std::uint32_t index, const VertexPositions& positions, const SceneMatrix& transform);

// The same transform of a position that is known to be valid.
inline SceneVector3 transformInSinglePrecision(const std::array<float, 3>& p, const SceneMatrix& m)
{
    const float* c = m.values.data();
    const float x = ((c[0] * p[0] + c[4] * p[1]) + c[8] * p[2]) + c[12];
    const float y = ((c[1] * p[0] + c[5] * p[1]) + c[9] * p[2]) + c[13];
    const float z = ((c[2] * p[0] + c[6] * p[1]) + c[10] * p[2]) + c[14];
    return {x, y, z};
}

} // namespace GeometryBufferReading
