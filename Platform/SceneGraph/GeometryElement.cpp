/*
 * Builds elements and tells how much of their index data can be read. The factories store the
 * declared count and index width unchecked; readableTriangleCount() later bounds them by the bytes
 * held, and the header's forEachTriangle() walks within that bound. index() checks nothing, so k
 * has to be bounded beforehand.
 */
#include "SceneGraph/GeometryElement.h"

#include <algorithm>
#include <cstring>

GeometryElement GeometryElement::make(PrimitiveType type, GeometryBuffer data, std::int64_t primitiveCount, int bytesPerIndex)
{
    GeometryElement e;
    e.primitiveType = type;
    e.primitiveCount = primitiveCount;
    e.bytesPerIndex = bytesPerIndex;
    e.data = std::move(data);
    return e;
}

GeometryElement GeometryElement::makeTriangles(std::vector<std::uint32_t>&& indices)
{
    // Counted before the move below empties the vector; 7 indices give 2 triangles.
    const auto count = std::int64_t(indices.size() / 3);
    return make(PrimitiveType::triangles, GeometryBuffer::adopt(std::move(indices)), count, 4);
}

GeometryElement GeometryElement::makeLines(std::vector<std::uint32_t>&& indices)
{
    const auto count = std::int64_t(indices.size() / 2);
    return make(PrimitiveType::line, GeometryBuffer::adopt(std::move(indices)), count, 4);
}

GeometryElement GeometryElement::makeSequentialTriangles(std::int64_t triangleCount)
{
    GeometryElement e;
    e.primitiveType = PrimitiveType::triangles;
    e.primitiveCount = triangleCount;
    e.sequential = true;
    return e;
}

std::int64_t GeometryElement::availableIndexCount() const
{
    // Tested first: a sequential element has no data, so the division below would give 0.
    if (sequential)
        return std::numeric_limits<std::int64_t>::max();
    // Any other width gives no index; a width of 0 would also divide by zero below.
    if (bytesPerIndex != 1 && bytesPerIndex != 2 && bytesPerIndex != 4)
        return 0;
    return std::int64_t(data.size()) / bytesPerIndex;
}

std::optional<std::int64_t> GeometryElement::readableTriangleCount() const
{
    if (primitiveType != PrimitiveType::triangles)
        return std::nullopt;
    if (sequential)
        return primitiveCount > 0 ? std::optional(primitiveCount) : std::nullopt;
    if (bytesPerIndex != 1 && bytesPerIndex != 2 && bytesPerIndex != 4)
        return std::nullopt;
    if (primitiveCount <= 0)
        return std::nullopt;
    // The division drops a partial triangle: 20 bytes of 2-byte indices hold 3 triangles of 6
    // bytes, so a declared 5 becomes 3.
    const auto complete = std::int64_t(data.size() / std::size_t(3 * bytesPerIndex));
    return std::min(complete, primitiveCount);
}

std::uint32_t GeometryElement::index(std::int64_t k) const
{
    if (sequential)
        return std::uint32_t(k);
    const std::byte* p = data.data() + k * bytesPerIndex;
    switch (bytesPerIndex) {
    case 1: return std::uint32_t(std::to_integer<std::uint8_t>(*p));
    case 2: { std::uint16_t v; std::memcpy(&v, p, 2); return v; }
    default: { std::uint32_t v; std::memcpy(&v, p, 4); return v; }
    }
}
