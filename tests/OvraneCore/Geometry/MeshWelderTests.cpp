#include "Geometry/MeshWelder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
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
        for (std::int64_t c = 3 * first; c < 3 * last; ++c)
            writer.add(corners[std::size_t(c)][0], corners[std::size_t(c)][1], corners[std::size_t(c)][2]);
        writer.finish();
    }
    return welder.count(cancellation, workers);
}

} // namespace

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
