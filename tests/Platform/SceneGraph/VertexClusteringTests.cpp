#include "SceneGraph/VertexClustering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

// A gently waving grid of n × n unit cells, two triangles a cell, its corners repeated per
// triangle (as a file that shares no vertex gives them).
std::vector<float> gridCorners(int n)
{
    std::vector<float> xyz;
    auto corner = [&](int x, int y) {
        xyz.insert(xyz.end(), {float(x), float(y), float(3 * std::sin(x * 0.1) * std::cos(y * 0.07))});
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            corner(x, y), corner(x + 1, y), corner(x, y + 1);
            corner(x + 1, y), corner(x + 1, y + 1), corner(x, y + 1);
        }
    return xyz;
}

std::shared_ptr<SceneGeometry> sequentialGrid(int n)
{
    const std::int64_t triangles = 2 * std::int64_t(n) * n;
    return SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, gridCorners(n)),
                               GeometryElement::makeSequentialTriangles(triangles));
}

} // namespace

// A fine mesh clustered by cells of several of its triangles: far fewer triangles, every vertex
// kept is one of the mesh's own corners, every corner lies within a cell of the vertex that
// stands for it, and the whole area is still covered (no hole: the area seen from above is the
// grid's within the border a cell wide).
TEST(VertexClustering, AFineMeshKeepsItsOwnCornersAndItsExtent)
{
    const int n = 120;
    const auto grid = sequentialGrid(n);
    const double cell = 4;
    const auto lighter = VertexClustering::clustered(*grid, cell);
    ASSERT_TRUE(lighter);
    ASSERT_EQ(lighter->elements().size(), 1u);
    const std::int64_t kept = VertexClustering::triangleCount(*lighter);
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 2 * n * n / 8);

    const GeometrySource& original = grid->sources().front();
    std::set<std::array<float, 3>> corners;
    for (std::int64_t j = 0; j < original.readablePositionCount().value_or(0); ++j)
        corners.insert(original.position(j));
    const GeometrySource& source = lighter->sources().front();
    const std::int64_t vertexCount = source.readablePositionCount().value_or(0);
    for (std::int64_t j = 0; j < vertexCount; ++j)
        EXPECT_TRUE(corners.count(source.position(j))) << j;

    double area = 0;
    std::set<std::array<std::uint32_t, 3>> seen;
    lighter->elements().front().forEachTriangle([&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        ASSERT_LT(std::int64_t(std::max({a, b, c})), vertexCount);
        EXPECT_TRUE(a != b && b != c && a != c);
        const auto p = source.position(a), q = source.position(b), r = source.position(c);
        // Seen from above, with its turn: the grid's triangles all turn the same way.
        area += ((q[0] - p[0]) * (r[1] - p[1]) - (r[0] - p[0]) * (q[1] - p[1])) / 2;
    });
    // The kept corners stand at most a cell in from the grid's border on each side.
    EXPECT_GT(area, double(n - 2 * cell) * (n - 2 * cell));
    EXPECT_LE(area, double(n) * n + 1e-3);
}

// Geometry whose look rests on more than its positions, that the drawing would skip or read
// wrongly, or that clustering would not make lighter, is left as it is (no stand-in).
TEST(VertexClustering, RefusesWhatItCannotStandInFor)
{
    const int n = 40;
    auto element = [&] { return GeometryElement::makeSequentialTriangles(2 * n * n); };
    auto positions = [&] { return GeometrySource::makeVectors(GeometrySource::Semantic::vertex, gridCorners(n)); };
    std::vector<float> outside = gridCorners(n);
    outside[7] = std::numeric_limits<float>::quiet_NaN();

    struct Case {
        const char* what;
        std::shared_ptr<SceneGeometry> geometry;
        double cell;
    };
    const std::vector<Case> cases{
        {"normals", std::make_shared<SceneGeometry>(
                        std::vector{positions(), GeometrySource::makeVectors(GeometrySource::Semantic::normal, gridCorners(n))},
                        std::vector{element()}),
         4},
        {"lines", std::make_shared<SceneGeometry>(std::vector{positions()},
                                                  std::vector{element(), GeometryElement::makeLines({0, 1})}),
         4},
        {"index beyond the positions",
         SceneGeometry::make(positions(), GeometryElement::makeTriangles({0, 1, 2, 3, 4, std::uint32_t(6 * n * n)})), 4},
        {"a corner not finite",
         SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, std::move(outside)), element()), 4},
        {"cells finer than the triangles", SceneGeometry::make(positions(), element()), 0.25},
        {"no cell", SceneGeometry::make(positions(), element()), 0},
        {"a cell not finite", SceneGeometry::make(positions(), element()), std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(VertexClustering::clustered(*c.geometry, c.cell)) << c.what;
}

// Elements stay in order, each with its material, over the one vertex source.
TEST(VertexClustering, KeepsElementsAndMaterialsInOrder)
{
    const int n = 60;
    std::vector<std::uint32_t> firstHalf, secondHalf;
    for (std::uint32_t i = 0; i < std::uint32_t(6 * n * n); ++i)
        (i < std::uint32_t(3 * n * n) ? firstHalf : secondHalf).push_back(i);
    auto red = std::make_shared<SceneMaterial>(), blue = std::make_shared<SceneMaterial>();
    SceneGeometry geometry({GeometrySource::makeVectors(GeometrySource::Semantic::vertex, gridCorners(n))},
                           {GeometryElement::makeTriangles(std::move(firstHalf)), GeometryElement::makeTriangles(std::move(secondHalf))},
                           {red, blue});
    const auto lighter = VertexClustering::clustered(geometry, 3);
    ASSERT_TRUE(lighter);
    ASSERT_EQ(lighter->elements().size(), 2u);
    EXPECT_GT(lighter->elements()[0].readableTriangleCount().value_or(0), 0);
    EXPECT_GT(lighter->elements()[1].readableTriangleCount().value_or(0), 0);
    ASSERT_EQ(lighter->materials().size(), 2u);
    EXPECT_EQ(lighter->materials()[0], red);
    EXPECT_EQ(lighter->materials()[1], blue);
}
