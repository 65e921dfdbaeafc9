#include "Geometry/MeshWelder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Corner = std::array<float, 3>;

// A grid of n × n unit squares, two triangles each, corners repeated as in an STL file.
std::vector<Corner> grid(int n)
{
    std::vector<Corner> corners;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const Corner a{float(x), float(y), 0}, b{float(x + 1), float(y), 0}, c{float(x), float(y + 1), 0},
                d{float(x + 1), float(y + 1), 0};
            corners.insert(corners.end(), {a, b, d, a, d, c});
        }
    return corners;
}

// Welds the corners with chunks handed out in the given order, chunk i to worker i % workers.
std::optional<MeshWelder::Counts> weld(const std::vector<Corner>& corners, std::size_t workers, bool reversed,
                                       const CancellationToken& cancellation = CancellationToken::none())
{
    const auto triangles = std::int64_t(corners.size() / 3);
    MeshWelder welder(triangles, workers);
    const auto chunks = std::size_t(welder.chunkCount());
    for (std::size_t k = 0; k < chunks; ++k) {
        const std::size_t chunk = reversed ? chunks - 1 - k : k;
        auto writer = welder.writer(chunk, k % workers);
        const std::int64_t first = std::int64_t(chunk) * MeshWelder::chunkTriangleCount;
        const std::int64_t last = std::min(first + MeshWelder::chunkTriangleCount, triangles);
        for (std::int64_t t = first; t < last; ++t) {
            float p[9];
            for (std::size_t k = 0; k < 3; ++k)
                std::copy(corners[std::size_t(3 * t) + k].begin(), corners[std::size_t(3 * t) + k].end(), p + 3 * k);
            writer.addTriangle(p);
        }
        writer.finish();
    }
    return welder.count(cancellation, workers);
}

// The counts worked out the plain way: every corner's key looked up in a map, every edge's uses
// counted in another.
MeshWelder::Counts reference(const std::vector<Corner>& corners)
{
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::int64_t> vertices;
    std::vector<std::int64_t> vertexOf;
    for (const Corner& c : corners) {
        const MeshVertexKey key(c[0], c[1], c[2]);
        vertexOf.push_back(vertices.try_emplace({key.x, key.y, key.z}, std::int64_t(vertices.size())).first->second);
    }
    std::map<std::pair<std::int64_t, std::int64_t>, int> uses;
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3)
        for (const auto& [i, j] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{0, 2}}) {
            const std::int64_t u = vertexOf[t + std::size_t(i)], v = vertexOf[t + std::size_t(j)];
            ++uses[{std::min(u, v), std::max(u, v)}];
        }
    MeshWelder::Counts counts;
    counts.uniqueVertexCount = std::int64_t(vertices.size());
    for (const auto& [edge, n] : uses) {
        counts.boundaryEdgeCount += n == 1;
        counts.nonManifoldEdgeCount += n >= 3;
    }
    return counts;
}

// Triangles whose corners are drawn at random from pool corners: most are met again long after
// they were first met, many chunks apart, and edges are used once, twice or many times.
std::vector<Corner> scattered(std::int64_t triangles, int pool, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<Corner> points;
    for (int i = 0; i < pool; ++i)
        points.push_back({float(random() % 1000) * 0.01f, float(random() % 1000) * 0.01f, float(random() % 7)});
    std::vector<Corner> corners;
    for (std::int64_t t = 0; t < 3 * triangles; ++t) {
        // Neighbouring triangles share corners, as in a file: every other corner is a recent one.
        const std::size_t recent = corners.size() < 8 ? 0 : corners.size() - 1 - random() % 8;
        corners.push_back(t % 2 && recent > 0 ? corners[recent] : points[random() % std::uint32_t(pool)]);
    }
    return corners;
}

} // namespace

// The counts agree with the plain reckoning on meshes that catch welding faults, whatever the
// number of workers; a welder made after another (its scratch memory holding the first one's
// values) counts the same.
TEST(MeshWelder, CountsAgreeWithAPlainReckoning)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Corner a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0}, d{0, 0, 1}, e{1, 1, 1};
    auto withSeams = scattered(150'000, 40'000, 7); // three chunks
    // Corners a fraction of a quantum apart: other bits, the same key.
    for (std::size_t i = 0; i < withSeams.size(); i += 5)
        withSeams[i][0] += withSeams[i][0] == 0 ? -0.0f : 0.0001f;
    const std::vector<std::pair<std::string, std::vector<Corner>>> meshes{
        {"closed tetrahedron", {a, c, b, a, b, d, a, d, c, b, c, d}},
        {"one open triangle", {a, b, c}},
        {"signed zeros", {{0, 0, 0}, {1, -0.0f, 0}, {0, 1, -0.0f}, {-0.0f, -0.0f, -0.0f}, {1, 0, 0}, {-0.0f, 1, 0}}},
        {"not a number and infinities", {{nan, 0, 0}, b, c, a, b, c, {inf, 0, 0}, {-inf, 1, nan}, {inf, 0, 0}}},
        {"degenerate triangles", {a, a, a, a, b, b, a, b, c, b, a, b}},
        {"edge of three fans", {a, b, c, a, b, d, b, a, e, a, b, c}},
        {"grid across chunks", grid(190)},
        {"scattered", scattered(140'000, 30'000, 1)},
        {"scattered with seams", withSeams},
        {"scattered few", scattered(70'000, 200, 3)},
    };
    for (const auto& [name, corners] : meshes) {
        const MeshWelder::Counts expected = reference(corners);
        for (const std::size_t workers : {1u, 3u}) {
            const auto counts = weld(corners, workers, workers == 3);
            ASSERT_TRUE(counts) << name;
            EXPECT_EQ(counts->uniqueVertexCount, expected.uniqueVertexCount) << name << ", " << workers;
            EXPECT_EQ(counts->boundaryEdgeCount, expected.boundaryEdgeCount) << name << ", " << workers;
            EXPECT_EQ(counts->nonManifoldEdgeCount, expected.nonManifoldEdgeCount) << name << ", " << workers;
        }
    }
}

// Vertices and edges shared across chunks (and across the batches inside them) meet whatever
// worker wrote which chunk, in whatever order.
TEST(MeshWelder, CountsDoNotDependOnWorkersOrChunkOrder)
{
    const int n = 190; // 72,200 triangles: two chunks, the seam inside a row of the grid
    auto corners = grid(n);
    // The first triangle again at the end, in the last chunk: its outer edge is now used twice,
    // its two inner edges three times; and a collapsed triangle, whose edge (k, k) is used three times.
    corners.insert(corners.end(), {corners[0], corners[1], corners[2], {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}});
    const std::int64_t vertices = (n + 1) * (n + 1) + 1;
    for (const std::size_t workers : {1u, 2u, 3u})
        for (const bool reversed : {false, true}) {
            const auto counts = weld(corners, workers, reversed);
            ASSERT_TRUE(counts);
            EXPECT_EQ(counts->uniqueVertexCount, vertices) << workers << reversed;
            EXPECT_EQ(counts->boundaryEdgeCount, 4 * n - 1) << workers << reversed;
            EXPECT_EQ(counts->nonManifoldEdgeCount, 3) << workers << reversed;
        }

    // Corners a quantum apart across the seam weld; -0 and +0 differ in their bits, not in their keys.
    std::vector<Corner> nearly = grid(n);
    for (std::size_t c = 3 * MeshWelder::chunkTriangleCount; c < nearly.size(); ++c)
        for (float& v : nearly[c])
            v = v == 0 ? -0.0f : v + 0.0002f;
    const auto welded = weld(nearly, 2, false);
    ASSERT_TRUE(welded);
    EXPECT_EQ(welded->uniqueVertexCount, (n + 1) * (n + 1));
    EXPECT_EQ(welded->boundaryEdgeCount, 4 * n);

    CancellationSource cancelled;
    cancelled.cancel();
    EXPECT_FALSE(weld(corners, 2, false, cancelled));
}
