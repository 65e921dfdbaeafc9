/*
 * Checks how raw vertex and index buffers are read when their declared counts, offsets or layouts
 * disagree with the bytes present. Counts are cut down to what the data can hold, while
 * unsupported layouts give no value. Positions read from a source then go through a matrix to
 * become world positions.
 */
#include "Geometry/GeometryBufferReading.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Byte i holds the value i, so a value read back shows which offset it came from.
GeometryBuffer bytes(std::size_t n)
{
    std::vector<std::byte> data(n);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = std::byte(i);
    return GeometryBuffer::adopt(std::move(data));
}

} // namespace

TEST(GeometryBufferReading, ReadableTrianglesAreBoundedByTheData)
{
    using Type = GeometryElement::PrimitiveType;
    // The smaller of the declared and the available count wins. With 2-byte indices a triangle
    // takes 6 bytes, so 45 bytes hold 7 whole ones of the 10 declared; with 1-byte indices 100
    // bytes would hold 33, but only 2 are declared. A width of 3, a strip or a declared count of 0
    // gives no count.
    struct Case {
        Type type;
        int bytesPerIndex;
        std::int64_t declared;
        std::size_t dataBytes;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {Type::triangles, 2, 10, 45, 7},
        {Type::triangles, 3, 10, 90, std::nullopt},
        {Type::triangleStrip, 2, 10, 60, std::nullopt},
        {Type::triangles, 4, 0, 48, std::nullopt},
        {Type::triangles, 1, 2, 100, 2},
    };
    for (const auto& c : cases) {
        const auto element = GeometryElement::make(c.type, bytes(c.dataBytes), c.declared, c.bytesPerIndex);
        EXPECT_EQ(GeometryBufferReading::triangleCount(element), c.expected) << c.dataBytes;
        int visited = 0;
        EXPECT_EQ(GeometryBufferReading::forEachTriangle(element, [&](auto, auto, auto) { ++visited; }), c.expected.value_or(0));
        EXPECT_EQ(visited, c.expected.value_or(0));
    }
    const auto element = GeometryElement::make(Type::triangles, bytes(45), 10, 2);
    EXPECT_EQ(GeometryBufferReading::triangle(7, element), std::nullopt);
    EXPECT_EQ(GeometryBufferReading::triangle(-1, element), std::nullopt);
    // Triangle 1 starts at byte 6, and its 2-byte indices are read low byte first: bytes 6 and 7
    // give 0x0706.
    EXPECT_EQ(GeometryBufferReading::triangle(1, element), (std::array<std::uint32_t, 3>{0x0706, 0x0908, 0x0B0A}));
}

TEST(GeometryBufferReading, VectorCountsAndPositions)
{
    using Semantic = GeometrySource::Semantic;
    auto strided = GeometrySource::make(Semantic::vertex, bytes(156), 100, 3, true, 4, 0, 16);
    // The last vector needs only its own 12 bytes, not a full stride of 16: 9 × 16 + 12 = 156, so
    // ten fit.
    EXPECT_EQ(GeometryBufferReading::vectorCount(strided), 10);
    strided.vectorCount = 8;
    EXPECT_EQ(GeometryBufferReading::vectorCount(strided), 8);
    // One vector from offset 10 would end at byte 22, beyond the 20 present.
    const auto tooShort = GeometrySource::make(Semantic::vertex, bytes(20), 1, 3, true, 4, 10, 12);
    EXPECT_EQ(GeometryBufferReading::vectorCount(tooShort), std::nullopt);
    // An offset near the top of the range must not wrap around into a valid read.
    const auto huge = GeometrySource::make(Semantic::vertex, bytes(64), 1, 3, true, 4, INT64_MAX - 4, 12);
    EXPECT_EQ(GeometryBufferReading::vectorCount(huge), std::nullopt);

    std::vector<double> doubles{1.5, -2.25, 1e-50, 4, 5, 6};
    std::vector<std::byte> raw(1 + doubles.size() * 8);
    std::memcpy(raw.data() + 1, doubles.data(), doubles.size() * 8); // unaligned on purpose
    const auto wide = GeometrySource::make(Semantic::vertex, GeometryBuffer::adopt(std::move(raw)), 2, 3, true, 8, 1, 24);
    const SceneGeometry geometry({wide}, {});
    const auto positions = GeometryBufferReading::vertexPositions(geometry);
    ASSERT_TRUE(positions);
    ASSERT_EQ(positions->size(), 2);
    // Doubles are narrowed to float; 1e-50 is too small for one and becomes zero.
    EXPECT_EQ((*positions)[0], (std::array<float, 3>{1.5f, -2.25f, float(1e-50)}));

    const SceneGeometry empty({tooShort}, {});
    // Data too short for one vertex gives an empty list, whereas two components per vertex give no
    // list at all.
    ASSERT_TRUE(GeometryBufferReading::vertexPositions(empty));
    EXPECT_TRUE(GeometryBufferReading::vertexPositions(empty)->isEmpty());
    const SceneGeometry flat({GeometrySource::make(Semantic::vertex, bytes(64), 4, 2, true, 4, 0, 8)}, {});
    EXPECT_FALSE(GeometryBufferReading::vertexPositions(flat));

    // Two positions exist, so index 2 is the first outside.
    EXPECT_EQ(GeometryBufferReading::worldPosition(2, *positions, SceneMatrix::identity()), std::nullopt);
    const auto p = GeometryBufferReading::worldPosition(1, *positions, SceneMatrix::translation({1, 1, 1}));
    EXPECT_EQ(p, (SceneVector3{5, 6, 7}));
}
