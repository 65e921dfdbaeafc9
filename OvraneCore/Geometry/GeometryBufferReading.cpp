/*
 * Gives checked access to single triangles and vertices, with the readable counts as bounds
 * instead of the declared ones.
 */
#include "Geometry/GeometryBufferReading.h"

namespace GeometryBufferReading {

std::optional<std::array<std::uint32_t, 3>> triangle(std::int64_t i, const GeometryElement& element)
{
    // An unreadable layout counts as 0 triangles, so every i is refused. Triangle 2 takes indices
    // 6, 7 and 8.
    if (i < 0 || i >= element.readableTriangleCount().value_or(0))
        return std::nullopt;
    return std::array<std::uint32_t, 3>{element.index(3 * i), element.index(3 * i + 1), element.index(3 * i + 2)};
}

std::optional<VertexPositions> vertexPositions(const SceneGeometry& geometry)
{
    const GeometrySource* source = geometry.vertexSource();
    if (!source || source->componentsPerVector != 3)
        return std::nullopt;
    const std::int64_t n = source->readablePositionCount().value_or(0);
    if (n < 1)
        return VertexPositions{};
    return VertexPositions(*source, n);
}

std::optional<SceneVector3> worldPosition(std::uint32_t index, const VertexPositions& positions, const SceneMatrix& transform)
{
    // The index comes from file data, so it is checked before positions is read.
    if (std::int64_t(index) >= positions.size())
        return std::nullopt;
    return transformInSinglePrecision(positions[index], transform);
}

} // namespace GeometryBufferReading
