// A sequential element (no index bytes) reads exactly as the explicit indices 0, 1, 2… would.
#include "SceneGraph/GeometryElement.h"
#include "SceneGraph/SceneGeometry.h"
#include "SceneGraph/TriangleBVH.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Builds the reference side of the comparison by writing out every index: 2 triangles give 0, 1,
// 2, 3, 4, 5.
GeometryElement explicitIndices(std::int64_t triangles)
{
    std::vector<std::uint32_t> indices(std::size_t(3 * triangles));
    std::iota(indices.begin(), indices.end(), 0u);
    return GeometryElement::makeTriangles(std::move(indices));
}

// Flattens the visited corners into one list, three per triangle in visiting order, so comparing
// two lists checks order and count as well as values.
std::vector<std::uint32_t> visited(const GeometryElement& element, std::int64_t first, std::int64_t last)
{
    std::vector<std::uint32_t> out;
    element.forEachTriangle(first, last, [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) { out.insert(out.end(), {a, b, c}); });
    return out;
}

} // namespace

TEST(GeometryElement, SequentialTrianglesReadAsTheirExplicitIndices)
{
    // 70000 triangles need indices up to 209999, more than 16 bits can hold.
    for (const std::int64_t triangles : {1, 5, 70000}) {
        const auto sequential = GeometryElement::makeSequentialTriangles(triangles);
        const auto explicitOnes = explicitIndices(triangles);
        EXPECT_EQ(sequential.readableTriangleCount(), explicitOnes.readableTriangleCount());
        // The first and last valid index; for 5 triangles these are 0 and 14.
        for (const std::int64_t k : {std::int64_t(0), 3 * triangles - 1})
            EXPECT_EQ(sequential.index(k), explicitOnes.index(k));
        struct Range {
            std::int64_t first, last;
        };
        // The whole element, a start below zero, an end past the last triangle, and a reversed
        // range. Only agreement between the two forms is checked, so the expected triangles are
        // not spelled out. With one triangle, {-4, 2} overruns both ends.
        for (const Range r : {Range{0, triangles}, Range{-4, 2}, Range{triangles - 1, triangles + 9}, Range{3, 1}})
            EXPECT_EQ(visited(sequential, r.first, r.last), visited(explicitOnes, r.first, r.last)) << triangles;
        EXPECT_GE(sequential.availableIndexCount(), 3 * triangles);
    }
    // Nothing to read: no triangles, or a count that is not positive.
    EXPECT_EQ(GeometryElement::makeSequentialTriangles(0).readableTriangleCount(), std::nullopt);
    EXPECT_EQ(GeometryElement::makeSequentialTriangles(-3).forEachTriangle([](auto...) {}), 0);
}

TEST(GeometryElement, HitTestsOverASequentialElementFindTheTriangle)
{
    // Two unshared triangles side by side in z = 0; a ray down through the second one.
    auto geometry = SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex,
                                                                    {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}}),
                                        GeometryElement::makeSequentialTriangles(2));
    // The ray meets z = 0 at (2.2, 0.2), inside the triangle from indices 3, 4, 5 and outside the
    // first, whose x stops at 1.
    const auto hit = geometry->triangleBVH().closestHit(*geometry, {{2.2, 0.2, 1}, {0, 0, -1}, 0, 100});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->faceIndex, 1);
}
