// Ray casting a model of 4,000,000 triangles (a bumpy sphere of 1,000 × 2,000 quads, the size
// the loader accepts at most), measured against testing every triangle in the same run:
//  - building the triangle hierarchy once;
//  - one hit with the hierarchy (rays from around the model aimed at it, most hitting);
//  - the same hit testing every triangle;
//  - a whole click through SceneHitTest (node walk, ray into node coordinates, culling).
#include "SceneGraph/SceneHitTest.h"
#include "SceneGraph/SceneNode.h"
#include "SceneGraph/TriangleBVH.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

// Times ray queries on one generated sphere, with its triangle hierarchy, without it, and through
// the full scene hit test. The geometry and the 4,096 rays are each built on first use and then
// shared, so the query benchmarks walk the same list from its first ray. Work that belongs to
// setup, such as obtaining the hierarchy or preparing the scene, is done before the timed loop.
// The building benchmark instead makes a new hierarchy in each iteration.
constexpr int rings = 1000;
constexpr int segments = 2000; // rings × segments × 2 = 4,000,000 triangles

std::shared_ptr<SceneGeometry> makeSphere()
{
    std::vector<float> xyz;
    xyz.reserve(std::size_t(rings + 1) * segments * 3);
    for (int r = 0; r <= rings; ++r) {
        const double theta = std::numbers::pi * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2 * std::numbers::pi * s / segments;
            // The bumps move the surface between 47.5 and 52.5 from the centre. At the poles
            // sin(7θ) vanishes, so the 2,000 points of each end ring practically coincide at
            // radius 50.
            const double radius = 50 * (1 + 0.05 * std::sin(7 * theta) * std::cos(11 * phi));
            xyz.insert(xyz.end(), {float(radius * std::sin(theta) * std::cos(phi)),
                                   float(radius * std::sin(theta) * std::sin(phi)), float(radius * std::cos(theta))});
        }
    }
    std::vector<std::uint32_t> indices;
    indices.reserve(std::size_t(rings) * segments * 6);
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const auto a = std::uint32_t(r * segments + s);
            // The last segment wraps to the first point of its ring: in ring 0, s = 1999 gives a =
            // 1999 and b = 0. That closes the seam without a duplicate column, so a ring holds
            // 2,000 points, not 2,001.
            const auto b = std::uint32_t(r * segments + (s + 1) % segments);
            const auto c = a + segments, d = b + segments;
            // Both triangles are wound counter-clockwise seen from outside; reversing one would
            // turn its face inward and change what culling sees.
            indices.insert(indices.end(), {a, c, d, a, d, b});
        }
    }
    return SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, std::move(xyz)),
                               GeometryElement::makeTriangles(std::move(indices)));
}

const std::shared_ptr<SceneGeometry>& sphere()
{
    static const auto geometry = makeSphere();
    return geometry;
}

// Rays from a shell around the model, aimed within its box: about three in four hit.
const std::vector<TriangleBVH::Ray>& rays()
{
    static const auto list = [] {
        // A fixed seed gives the same rays in every run, which keeps timings and hit shares
        // comparable.
        std::mt19937 random(42);
        std::uniform_real_distribution<double> unit(-1, 1);
        std::vector<TriangleBVH::Ray> out;
        for (int i = 0; i < 4096; ++i) {
            SceneVector3 from{unit(random), unit(random), unit(random)};
            from = from.normalized() * 200;
            const SceneVector3 to{unit(random) * 50, unit(random) * 50, unit(random) * 50};
            // The direction is left unnormalized, so the aimed point lies at parameter 1 and not
            // at its distance; the range from 0 to infinity covers everything ahead of the origin.
            out.push_back({from, to - from, 0, std::numeric_limits<double>::infinity()});
        }
        return out;
    }();
    return list;
}

void BM_BuildHierarchy(benchmark::State& state)
{
    const auto& geometry = *sphere();
    for (auto _ : state) {
        auto bvh = TriangleBVH::build(geometry);
        benchmark::DoNotOptimize(bvh);
        state.counters["nodes"] = double(bvh->nodeCount());
    }
    state.counters["triangles"] = double(rings) * segments * 2;
}
BENCHMARK(BM_BuildHierarchy)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HitWithHierarchy(benchmark::State& state)
{
    const auto& geometry = *sphere();
    // Fetched before the loop, so the timed part holds only the queries.
    const TriangleBVH& bvh = geometry.triangleBVH();
    const auto& list = rays();
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const auto hit = bvh.closestHit(geometry, list[i++ % list.size()]);
        hits += hit.has_value();
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hitShare"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_HitWithHierarchy)->Unit(benchmark::kMicrosecond);

void BM_HitTestingEveryTriangle(benchmark::State& state)
{
    const auto& geometry = *sphere();
    const auto& list = rays();
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        // With 20 iterations only the first 20 rays are tested, so this hit share moves in steps
        // of 0.05 and need not equal the one measured with the hierarchy.
        const auto hit = TriangleBVH::closestHitTestingEveryTriangle(geometry, list[i++ % list.size()], {});
        hits += hit.has_value();
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hitShare"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_HitTestingEveryTriangle)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ClickThroughSceneHitTest(benchmark::State& state)
{
    auto root = SceneNode::make();
    auto node = SceneNode::make(sphere());
    // The offset and the turn of 0.3 radians make the node's coordinates differ from the scene's,
    // so each ray really has to be converted.
    node->setTransform(SceneMatrix::fromTranslationRotationScale({10, 0, 0}, SceneQuaternion::fromAxisAngle({0, 0, 1}, 0.3), {1, 1, 1}));
    root->addChild(node);
    SceneHitTest::prepare(*root);
    SceneHitTestOptions options;
    options.categoryBitMask = 1;
    // The plane keeps points where −z + 10 is not negative: z = 4 gives 6 and stays, z = 12 gives
    // −2 and is cut.
    options.clippingPlane = ScenePlane{0, 0, -1, 10}; // keep z ≤ 10
    const auto& list = rays();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& r = list[i++ % list.size()];
        const auto hit = SceneHitTest::closestHit(*root, SceneRay{r.origin, r.direction}, options);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_ClickThroughSceneHitTest)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
