#include "GeometryFixtures.h"

#include "Geometry/MeshInspector.h"
#include "Geometry/MeshVertexKey.h"
#include "Geometry/TopologyTolerance.h"
#include "Geometry/ModelLoadingLimits.h"
#include "ModelFiles/SceneLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <vector>

using namespace GeometryFixtures;

namespace {

MeshInspection measure(const std::vector<MeshPart>& parts, MeshInspector::Options options = MeshInspector::withTopology)
{
    auto result = MeshInspector::inspect(parts, options);
    EXPECT_TRUE(result);
    return result.value();
}

} // namespace

TEST(MeshInspector, ClosedCubeOutwardsAndInwards)
{
    const auto outwards = measure({part(cube(10))});
    EXPECT_EQ(outwards.triangleCount, 12);
    EXPECT_EQ(outwards.dimensions, (MeshDimensions{10, 10, 10}));
    EXPECT_DOUBLE_EQ(outwards.surfaceAreaMM2, 600);
    EXPECT_DOUBLE_EQ(outwards.signedVolumeMM3, 1000);
    EXPECT_DOUBLE_EQ(outwards.overhangAreaMM2, 100);
    EXPECT_DOUBLE_EQ(outwards.volumeCM3(), 1);
    EXPECT_EQ(outwards.topology, (MeshTopology{8, 0, 0, 0, true}));
    EXPECT_TRUE(outwards.parts.empty());

    const auto inwards = measure({part(cube(10, false))});
    EXPECT_DOUBLE_EQ(inwards.signedVolumeMM3, -1000);
    EXPECT_DOUBLE_EQ(inwards.volumeMM3(), 1000);
    EXPECT_DOUBLE_EQ(inwards.overhangAreaMM2, 100); // the top face now points down
    EXPECT_EQ(inwards.topology->hasConsistentOutwardOrientation, false);
}

TEST(MeshInspector, OpenNonManifoldAndDegenerateMeshes)
{
    auto openBox = cube(10);
    openBox.resize(10); // no top... drops two faces
    const auto open = measure({part(openBox)});
    EXPECT_EQ(open.topology->integrity(), MeshTopology::Integrity::open);
    EXPECT_GT(open.topology->boundaryEdgeCount, 0);
    EXPECT_EQ(open.topology->hasConsistentOutwardOrientation, std::nullopt);

    // Three triangles on one edge: that edge is non-manifold, the free edges win.
    const auto fan = measure({part({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}}},
                                    {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}}})});
    EXPECT_EQ(fan.topology->nonManifoldEdgeCount, 1);
    EXPECT_EQ(fan.topology->boundaryEdgeCount, 6);
    EXPECT_EQ(fan.topology->integrity(), MeshTopology::Integrity::open);

    // A collapsed triangle: degenerate, zero area, its edge (k, k) used three times.
    const auto point = measure({part({{{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}}})});
    EXPECT_EQ(point.topology, (MeshTopology{1, 0, 1, 1, std::nullopt}));
    EXPECT_EQ(point.surfaceAreaMM2, 0);
}

TEST(MeshInspector, WeldingQuantum)
{
    EXPECT_NE(MeshVertexKey(0.0004, 0, 0), MeshVertexKey(0.0006, 0, 0));
    EXPECT_EQ(MeshVertexKey(0.0004, 0, 0), MeshVertexKey(0.0001, 0, 0));
    EXPECT_EQ(MeshVertexKey(-0.0005, 0, 0).x, -1); // halves away from zero
    EXPECT_EQ(MeshVertexKey(NAN, 1e300, -1e300), MeshVertexKey(0, 2147483.647, -2147483.648));

    // The key's rounding against std::round of the scaled value, clamped: exact halves, a unit in
    // the last place either side of them, and the ends of the 32-bit range.
    auto reference = [](double value) {
        const double q = std::round(value / MeshVertexKey::quantum);
        if (!std::isfinite(q))
            return std::int32_t(0);
        return std::int32_t(std::clamp(q, -2147483648.0, 2147483647.0));
    };
    std::vector<double> values{0.0, -0.0, 1e-320, INFINITY, -INFINITY, 2147483.6465, 2147483.6475, 2147483.6485,
                               -2147483.6475, -2147483.6485, -2147483.648, -2147483.6495, 4e6, -4e6};
    for (int k = -4000; k <= 4000; ++k) {
        const double half = (k + 0.5) * MeshVertexKey::quantum;
        values.insert(values.end(), {half, std::nextafter(half, 0.0), std::nextafter(half, 1e9), k * 0.0001});
    }
    for (const double v : values)
        EXPECT_EQ(MeshVertexKey::quantise(v), reference(v)) << v;
}

// Meshes of several thousand triangles: their corners are welded in batches, so vertices and
// edges shared across batches must still be found.
TEST(MeshInspector, LargeMeshesWeldAcrossBatches)
{
    // A grid of n × n squares, two triangles each, corners repeated as in an STL file.
    const int n = 60;
    std::vector<Triangle> grid;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::array<float, 3> a{float(x), float(y), 0}, b{float(x + 1), float(y), 0},
                c{float(x), float(y + 1), 0}, d{float(x + 1), float(y + 1), 0};
            grid.push_back({a, b, d});
            grid.push_back({a, d, c});
        }
    const auto open = measure({part(grid)});
    EXPECT_EQ(open.topology, (MeshTopology{(n + 1) * (n + 1), 4 * n, 0, 0, std::nullopt}));

    // The first triangle again at the end: its outer edge is now used twice, its two inner
    // edges three times.
    grid.push_back(grid.front());
    const auto repeated = measure({part(grid)});
    EXPECT_EQ(repeated.topology, (MeshTopology{(n + 1) * (n + 1), 4 * n - 1, 2, 0, std::nullopt}));

    // A closed torus, wound outwards; corners of neighbouring cells are computed alike.
    const int columns = 80, rows = 40;
    auto corner = [&](int i, int j) {
        const double u = 2 * M_PI * (i % columns) / columns, v = 2 * M_PI * (j % rows) / rows;
        const double r = 20 + 5 * std::cos(v);
        return std::array<float, 3>{float(r * std::cos(u)), float(r * std::sin(u)), float(5 * std::sin(v))};
    };
    std::vector<Triangle> torus;
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j) {
            torus.push_back({corner(i, j), corner(i + 1, j), corner(i + 1, j + 1)});
            torus.push_back({corner(i, j), corner(i + 1, j + 1), corner(i, j + 1)});
        }
    const auto closed = measure({part(torus)});
    EXPECT_EQ(closed.topology, (MeshTopology{columns * rows, 0, 0, 0, true}));
}

// Models of more than one chunk of triangles are measured on several threads: elements of
// every index width cut by chunk boundaries, vertices shared across them, sums added in order.
TEST(MeshInspector, ManyElementsAcrossChunks)
{
    // 6,000 closed cubes of side 10, 12 triangles each over 8 shared positions, in children of one
    // node that place them 20 apart; indices 1, 2 and 4 bytes wide in turn.
    const auto corners = cube(10);
    std::vector<std::array<float, 3>> positions;
    std::vector<std::uint32_t> indices;
    for (const Triangle& t : corners)
        for (const auto& p : t) {
            const auto found = std::find(positions.begin(), positions.end(), p);
            indices.push_back(std::uint32_t(found - positions.begin()));
            if (found == positions.end())
                positions.push_back(p);
        }
    auto top = SceneNode::make();
    const int cubes = 6000;
    for (int i = 0; i < cubes; ++i) {
        const int width = std::array{1, 2, 4}[std::size_t(i % 3)];
        std::vector<std::byte> bytes;
        for (const std::uint32_t index : indices)
            for (int b = 0; b < width; ++b)
                bytes.push_back(std::byte(index >> (8 * b)));
        auto geometry = SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, positions),
                                            GeometryElement::make(GeometryElement::PrimitiveType::triangles,
                                                                  GeometryBuffer::adopt(std::move(bytes)), 12, width));
        auto child = SceneNode::make(geometry);
        child->setPosition({float(20 * (i % 100)), float(20 * (i / 100)), 0});
        top->addChild(child);
    }
    const auto result = measure({{std::nullopt, top}});
    EXPECT_EQ(result.triangleCount, 12 * cubes);
    EXPECT_EQ(result.dimensions, (MeshDimensions{20 * 99 + 10, 20 * 59 + 10, 10}));
    EXPECT_NEAR(result.surfaceAreaMM2, 600.0 * cubes, 1e-6);
    EXPECT_NEAR(result.signedVolumeMM3, 1000.0 * cubes, 1e-3);
    EXPECT_NEAR(result.overhangAreaMM2, 100.0 * cubes, 1e-6);
    EXPECT_EQ(result.topology, (MeshTopology{8 * cubes, 0, 0, 0, true}));
    // The same model again gives the very same result (threads share the work differently).
    EXPECT_EQ(measure({{std::nullopt, top}}), result);
}

TEST(MeshInspector, EmptyModelsAndParts)
{
    const auto none = measure(std::vector<MeshPart>{});
    EXPECT_EQ(none.triangleCount, 0);
    EXPECT_EQ(none.topology, (MeshTopology{0, 0, 0, 0, false}));
    EXPECT_FALSE(measure(std::vector<MeshPart>{}, MeshInspector::withoutTopology).topology);

    auto second = part(cube(2));
    second.name = QStringLiteral("petit");
    second.node->setPosition({20, 0, 0});
    const auto two = measure({part(cube(10)), second});
    ASSERT_EQ(two.parts.size(), 2u);
    const MeshPartSummary expected[2] = {{1, std::nullopt, 12, {10, 10, 10}, 1000}, {2, QStringLiteral("petit"), 12, {2, 2, 2}, 8}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(two.parts[i].id, expected[i].id);
        EXPECT_EQ(two.parts[i].name, expected[i].name);
        EXPECT_EQ(two.parts[i].triangleCount, 12);
        EXPECT_EQ(two.parts[i].dimensions, expected[i].dimensions);
        EXPECT_NEAR(two.parts[i].volumeMM3, expected[i].volumeMM3, 1e-6);
    }
    EXPECT_EQ(two.triangleCount, 24);
    EXPECT_EQ(two.dimensions, (MeshDimensions{22, 10, 10}));
    EXPECT_NEAR(two.signedVolumeMM3, 1008, 1e-6);
}

TEST(MeshInspector, UnexaminedTrianglesLeaveNoTopology)
{
    // Index data shorter than declared.
    auto truncated = SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                         GeometryElement::make(GeometryElement::PrimitiveType::triangles,
                                                               GeometryBuffer::adopt(std::vector<std::uint32_t>{0, 1, 2}), 2, 4));
    const auto a = measure({{std::nullopt, SceneNode::make(truncated)}});
    EXPECT_EQ(a.triangleCount, 1);
    EXPECT_FALSE(a.topology);

    // An index out of range and a geometry without positions: counted, never examined.
    auto outOfRange = SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                          GeometryElement::makeTriangles({0, 1, 3}));
    const auto b = measure({{std::nullopt, SceneNode::make(outOfRange)}});
    EXPECT_EQ(b.triangleCount, 1);
    EXPECT_FALSE(b.topology);
    auto noPositions = std::make_shared<SceneGeometry>(std::vector<GeometrySource>{}, std::vector{GeometryElement::makeTriangles({0, 1, 2})});
    EXPECT_FALSE(measure({{std::nullopt, SceneNode::make(noPositions)}}).topology);
}

TEST(MeshInspector, NonFiniteCornersNeverReachTheMeasures)
{
    const float inf = INFINITY;
    auto mesh = cube(10);
    mesh.push_back({{{inf, 0, 0}, {NAN, 1, 0}, {0, 0, 1}}});
    const auto result = measure({part(mesh)});
    EXPECT_EQ(result.triangleCount, 13);
    EXPECT_EQ(result.dimensions, (MeshDimensions{10, 10, 10}));
    EXPECT_DOUBLE_EQ(result.surfaceAreaMM2, 600);
    EXPECT_DOUBLE_EQ(result.signedVolumeMM3, 1000);
    ASSERT_TRUE(result.topology);
    EXPECT_EQ(result.topology->degenerateTriangleCount, 1);
}

// Under the identity the positions are taken without the transform's products; the outcome
// must be, bit for bit, what the products give. A transform that differs from the identity by
// a negative zero off its diagonal takes the products and gives the same values, so the two
// are compared on corners that are zeros of either sign, subnormal, huge or not finite.
TEST(MeshInspector, TheIdentityMeasuresAsItsProducts)
{
    const float inf = INFINITY, tiny = 1e-45f, big = 3e38f;
    auto mesh = cube(10);
    mesh.push_back({{{-0.0f, 0, -0.0f}, {tiny, -tiny, 0}, {-0.0f, 1, -tiny}}});
    mesh.push_back({{{big, -big, 1}, {-big, big, -0.0f}, {1, 2, 3}}});
    mesh.push_back({{{inf, 0, 0}, {NAN, 1, 0}, {0, -0.0f, 1}}});
    mesh.push_back({{{-0.0f, -0.0f, -0.0f}, {-0.0f, -1, -0.0f}, {-1, -0.0f, -0.0f}}});
    SceneMatrix nearlyIdentity;
    nearlyIdentity.values[1] = -0.0f;
    auto viaProducts = part(mesh);
    viaProducts.node->setTransform(nearlyIdentity);
    const auto a = measure({part(mesh)}), b = measure({viaProducts});
    const auto bits = [](const MeshInspection& m) {
        return std::vector<std::uint64_t>{std::bit_cast<std::uint64_t>(m.dimensions.width), std::bit_cast<std::uint64_t>(m.dimensions.depth),
                                          std::bit_cast<std::uint64_t>(m.dimensions.height), std::bit_cast<std::uint64_t>(m.surfaceAreaMM2),
                                          std::bit_cast<std::uint64_t>(m.signedVolumeMM3),
                                          std::bit_cast<std::uint64_t>(m.overhangAreaMM2)};
    };
    EXPECT_EQ(bits(a), bits(b));
    EXPECT_EQ(a.triangleCount, b.triangleCount);
    EXPECT_EQ(a.topology, b.topology);
    ASSERT_TRUE(a.topology);
    EXPECT_EQ(a.topology->degenerateTriangleCount, 2);
}

TEST(MeshInspector, ZeroScaleIsMeasuredAsOneWithoutChangingTheNode)
{
    auto p = part(cube(10));
    p.node->setScale({0, 1, 1});
    const SceneMatrix before = p.node->transform();
    const auto result = measure({p});
    EXPECT_EQ(result.dimensions, (MeshDimensions{10, 10, 10}));
    EXPECT_EQ(p.node->transform(), before);
}

TEST(MeshInspector, DepthLimitAgreesWithTheLoader)
{
    for (const int depth : {ModelLoadingLimits::maximumNodeDepth, ModelLoadingLimits::maximumNodeDepth + 1}) {
        auto top = SceneNode::make();
        auto node = top;
        for (int i = 0; i < depth; ++i) {
            auto child = SceneNode::make();
            node->addChild(child);
            node = child;
        }
        node->setGeometry(soup(cube(1)));
        const bool seen = depth <= ModelLoadingLimits::maximumNodeDepth;
        EXPECT_EQ(SceneLoader::containsGeometry(*top), seen);
        EXPECT_EQ(SceneLoader::triangleCount(*top), seen ? 12 : 0);
        EXPECT_EQ(measure({{std::nullopt, top}}).triangleCount, seen ? 12 : 0);
    }
}

TEST(MeshInspector, TopologyDroppedAboveTheLimitAndCancellation)
{
    // Declared beyond the limit: topology absent, measures still made from what is readable.
    auto declared = SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                        GeometryElement::make(GeometryElement::PrimitiveType::triangles,
                                                              GeometryBuffer::adopt(std::vector<std::uint32_t>{0, 1, 2}),
                                                              MeshInspector::topologyTriangleLimit + 1, 4));
    const auto result = measure({{std::nullopt, SceneNode::make(declared)}});
    EXPECT_FALSE(result.topology);
    EXPECT_DOUBLE_EQ(result.surfaceAreaMM2, 0.5);

    std::vector<Triangle> many(70'000, Triangle{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
    CancellationSource token;
    token.cancel();
    EXPECT_FALSE(MeshInspector::inspect({part(many)}, MeshInspector::withTopology, token));
    EXPECT_FALSE(MeshInspector::inspect(*part(many).node, MeshInspector::withoutTopology, token));
}

// The same closed box, its faces cut into half-millimetre squares, read as written in
// millimetres and in metres: the same topology, where absolute tolerances welded the metre
// version's neighbouring corners together and called its small triangles degenerate. A model of
// ordinary size in millimetres keeps the micrometre quantum: corners 0.4 µm apart weld and a
// triangle whose cross product is 5e-7 is degenerate, as before.
TEST(MeshInspector, TopologyFollowsTheSizeOfSmallModels)
{
    const double cell = 0.5;
    const int cells[3] = {40, 16, 24}; // 20 × 8 × 12 mm
    auto box = [&](double unit) {
        std::vector<Triangle> triangles;
        auto at = [&](int axis, bool high, int i, int j) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            double p[3];
            p[axis] = high ? cells[axis] * cell : 0;
            p[u] = i * cell;
            p[v] = j * cell;
            return std::array<float, 3>{float(p[0] * unit), float(p[1] * unit), float(p[2] * unit)};
        };
        for (int axis = 0; axis < 3; ++axis)
            for (const bool high : {false, true})
                for (int i = 0; i < cells[(axis + 1) % 3]; ++i)
                    for (int j = 0; j < cells[(axis + 2) % 3]; ++j) {
                        auto a = at(axis, high, i, j), b = at(axis, high, i + 1, j), c = at(axis, high, i + 1, j + 1),
                             d = at(axis, high, i, j + 1);
                        if (!high)
                            std::swap(b, d);
                        triangles.push_back({a, b, c});
                        triangles.push_back({a, c, d});
                    }
        return triangles;
    };
    const int surfacePoints = 2 * (41 * 17 + 41 * 25 + 17 * 25) - 4 * (41 + 17 + 25) + 8;
    const MeshTopology closed{surfacePoints, 0, 0, 0, true};
    EXPECT_EQ(measure({part(box(1))}).topology, closed);
    EXPECT_EQ(measure({part(box(0.001))}).topology, closed);
    EXPECT_EQ(measure({part(box(0.0001))}).topology, closed);

    // Ordinary size (100 mm): the absolute figures, not ones scaled with the size.
    auto nearly = cube(100);
    nearly.push_back({{{0.0006f, 0, 0}, {100, 0, 0}, {0, 0, 0.5f}}});      // a corner of its own
    nearly.push_back({{{0, 0, 0}, {0.002f, 0, 0}, {0, 0.00075f, 0}}});     // cross product 1.5e-6: sound
    nearly.push_back({{{0, 0, 0}, {0.002f, 0, 0}, {0, 0.00025f, 0}}});     // 5e-7: degenerate, corner welded
    const auto ordinary = measure({part(nearly)});
    ASSERT_TRUE(ordinary.topology);
    EXPECT_EQ(ordinary.topology->uniqueVertexCount, 12);
    EXPECT_EQ(ordinary.topology->degenerateTriangleCount, 1);
    EXPECT_EQ(TopologyTolerance::forExtent(20).quantum, 0.001);
    EXPECT_EQ(TopologyTolerance::forExtent(0).quantum, 0.001);
}

// The per-part pass polls the token too: here the whole-model pass is one chunk short of the
// poll period (so it never polls), and the first poll falls in the second part's pass.
TEST(MeshInspector, CancellationStopsThePerPartPass)
{
    std::vector<Triangle> many(20'000, Triangle{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
    CancellationSource token;
    token.cancel();
    EXPECT_FALSE(MeshInspector::inspect({part(many), part(many)}, MeshInspector::withoutTopology, token));
    EXPECT_TRUE(MeshInspector::inspect({part(many)}, MeshInspector::withoutTopology, token)); // no poll at all
}
