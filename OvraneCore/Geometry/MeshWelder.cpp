#include "Geometry/MeshWelder.h"

#include "Concurrency/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A partition of about this many corners: with a quarter or so distinct, its table (two slots
// per key, 16 bytes each) stays within a few hundred kilobytes.
constexpr std::size_t cornersPerPartition = 16384;
constexpr std::size_t maximumPartitionCount = 4096;
// Edges are grouped by ranges of vertex numbers (by their smaller end), at most this many:
// a range's counting table is then 16 KiB, its edges some tens of kilobytes.
constexpr int maximumVertexRangeBits = 12;

struct WeldSlot {
    std::int32_t x, y, z;
    std::int32_t vertex; // -1: free
};

// Counts, among the other ends of one vertex's edges, those met once and those met three times
// or more. A vertex has few (six on average in a closed mesh, each edge met twice): each end
// is compared with all of them at once, four to a vector, which costs no branch per comparison;
// more than sixteen are sorted first.
void countUses(std::uint32_t* first, std::uint32_t* last, std::int64_t& boundary, std::int64_t& nonManifold)
{
    const std::ptrdiff_t n = last - first;
#if defined(__SSE2__)
    if (n <= 16) {
        // Padded with a number no vertex has (vertices number below 2^32 - 1).
        alignas(16) std::uint32_t ends[16];
        std::fill(std::copy(first, last, ends), ends + 16, ~std::uint32_t(0));
        const int vectors = int(n + 3) / 4;
        __m128i lanes[4];
        for (int k = 0; k < vectors; ++k)
            lanes[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(ends) + k);
        for (std::ptrdiff_t i = 0; i < n; ++i) {
            const __m128i end = _mm_set1_epi32(int(ends[i]));
            unsigned same = 0;
            for (int k = 0; k < vectors; ++k)
                same |= unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(lanes[k], end)))) << (4 * k);
            // Met first here (no earlier bit); once: a single bit; three times or more: bits left
            // after the lowest two are cleared.
            const bool firstMet = (same & ((1u << i) - 1)) == 0;
            const unsigned withoutOne = same & (same - 1);
            boundary += firstMet & (withoutOne == 0);
            nonManifold += firstMet & ((withoutOne & (withoutOne - 1)) != 0);
        }
        return;
    }
#endif
    std::sort(first, last);
    for (auto i = first; i < last;) {
        auto j = i + 1;
        while (j < last && *j == *i)
            ++j;
        const auto uses = j - i;
        if (uses == 1)
            ++boundary;
        else if (uses >= 3)
            ++nonManifold;
        i = j;
    }
}

} // namespace

MeshWelder::MeshWelder(std::int64_t triangleCount, std::size_t workerCount, double quantum)
    : m_triangleCount(std::max<std::int64_t>(triangleCount, 0)), m_quantum(quantum),
      m_partitionCount(std::clamp<std::size_t>(std::bit_ceil(std::size_t(3 * m_triangleCount) / cornersPerPartition + 1), 1,
                                               maximumPartitionCount)),
      m_chunks(std::size_t((m_triangleCount + chunkTriangleCount - 1) / chunkTriangleCount)),
      m_workers(std::max<std::size_t>(workerCount, 1)),
      m_corners(std::size_t(3 * m_triangleCount)), m_keys(std::size_t(3 * m_triangleCount))
{
}

MeshWelder::~MeshWelder() = default;

MeshWelder::ChunkWriter::ChunkWriter(MeshWelder& welder, Chunk& chunk, WorkerState& worker, std::uint32_t* out)
    : m_welder(&welder), m_chunk(&chunk), m_worker(&worker), m_slots(worker.localSlots.data()), m_stamp(worker.stamp),
      m_pending(worker.pending.data()), m_quantum(welder.m_quantum), m_out(out)
{
}

MeshWelder::ChunkWriter MeshWelder::writer(std::size_t chunk, std::size_t worker)
{
    WorkerState& state = m_workers[worker];
    if (state.localSlots.empty()) {
        state.localSlots.assign(localSlotCount, LocalSlot{});
        state.stamp = 0;
        state.pending = LargeArray<MeshVertexKey>(std::size_t(3 * chunkTriangleCount));
        state.partitions = LargeArray<std::uint32_t>(std::size_t(3 * chunkTriangleCount));
    }
    return ChunkWriter(*this, m_chunks[chunk], state, m_corners.data() + 3 * std::int64_t(chunk) * chunkTriangleCount);
}

void MeshWelder::ChunkWriter::startBatch()
{
    // A new stamp frees every slot at once; the table is cleared only when the stamps run out.
    if (++m_stamp == maximumStamp) {
        std::fill(m_worker->localSlots.begin(), m_worker->localSlots.end(), LocalSlot{});
        m_stamp = 1;
    }
    m_batchLeft = batchCornerCount;
}

void MeshWelder::ChunkWriter::finish()
{
    m_batchLeft = 0; // the next chunk on this worker starts a batch of its own
    m_worker->stamp = m_stamp;
    const MeshVertexKey* pending = m_pending;
    const std::size_t pendingCount = m_pendingCount;
    std::uint32_t* partitions = m_worker->partitions.data();
    // The chunk's keys ordered by partition with a counting sort: ends[p] counts, then says
    // where partition p ends.
    std::vector<std::uint32_t>& ends = m_chunk->partitionEnds;
    ends.assign(m_welder->m_partitionCount, 0);
    for (std::size_t d = 0; d < pendingCount; ++d) {
        partitions[d] = std::uint32_t(m_welder->partitionOf(hash(pending[d])));
        ++ends[partitions[d]];
    }
    std::uint32_t end = 0;
    for (std::uint32_t& e : ends)
        e = end += e;
    m_chunk->offset = m_welder->m_keyCount.fetch_add(pendingCount, std::memory_order_relaxed);
    NumberedKey* out = m_welder->m_keys.data() + m_chunk->offset;
    for (std::size_t d = pendingCount; d-- > 0;) {
        const MeshVertexKey& key = pending[d];
        out[--ends[partitions[d]]] = {key.x, key.y, key.z, std::uint32_t(d)};
    }
    // Placing from the back moved each end back to its partition's start: make them ends again.
    for (std::size_t p = 0; p + 1 < ends.size(); ++p)
        ends[p] = ends[p + 1];
    if (!ends.empty())
        ends.back() = std::uint32_t(pendingCount);
}

std::optional<MeshWelder::Counts> MeshWelder::count(const CancellationToken& cancellation, std::size_t workerLimit)
{
    std::atomic<bool> cancelled{false};
    auto stopped = [&] {
        if (cancelled.load(std::memory_order_relaxed))
            return true;
        if (!cancellation.isCancelled())
            return false;
        cancelled.store(true, std::memory_order_relaxed);
        return true;
    };
    const std::size_t chunkCount = m_chunks.size(), partitionCount = m_partitionCount;
    // The corners of chunk c: [first, last) among all corners.
    auto cornersOf = [&](std::size_t c) {
        const std::int64_t first = std::int64_t(c) * chunkTriangleCount;
        const std::int64_t last = std::min(first + chunkTriangleCount, m_triangleCount);
        return std::pair{std::size_t(3 * first), std::size_t(3 * last)};
    };

    // A partition's vertices are numbered from partitionStart (its keys in all chunks come
    // before those of the next partition): below the number of keys.
    const auto distinctCount = std::uint32_t(m_keyCount.load());
    std::vector<std::uint32_t> partitionStart(partitionCount + 1, 0);
    for (const Chunk& chunk : m_chunks)
        for (std::size_t p = 0; p < chunk.partitionEnds.size(); ++p)
            partitionStart[p + 1] += chunk.partitionEnds[p] - (p == 0 ? 0 : chunk.partitionEnds[p - 1]);
    for (std::size_t p = 0; p < partitionCount; ++p)
        partitionStart[p + 1] += partitionStart[p];

    // Each partition welded on its own, from its slice of each chunk's keys; a key's vertex is
    // written over its x (the key is not needed any more), where its chunk finds it next.
    std::vector<std::int64_t> vertexCounts(partitionCount, 0);
    std::vector<std::vector<WeldSlot>> tables(ParallelFor::workerCount(partitionCount, workerLimit));
    ParallelFor::run(partitionCount, workerLimit, [&](std::size_t p, std::size_t worker) {
        if (stopped())
            return;
        const std::size_t keyCount = partitionStart[p + 1] - partitionStart[p];
        const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, 2 * keyCount));
        std::vector<WeldSlot>& table = tables[worker];
        if (table.size() < capacity)
            table.resize(capacity);
        std::fill_n(table.begin(), capacity, WeldSlot{0, 0, 0, -1});
        const std::size_t mask = capacity - 1;
        std::uint32_t vertexCount = 0;
        for (std::size_t c = 0; c < chunkCount; ++c) {
            const Chunk& chunk = m_chunks[c];
            if (chunk.partitionEnds.empty())
                continue;
            NumberedKey* keys = m_keys.data() + chunk.offset;
            for (std::uint32_t k = p == 0 ? 0 : chunk.partitionEnds[p - 1]; k < chunk.partitionEnds[p]; ++k) {
                NumberedKey& key = keys[k];
                MeshVertexKey probe;
                probe.x = key.x;
                probe.y = key.y;
                probe.z = key.z;
                for (std::size_t i = hash(probe) & mask;; i = (i + 1) & mask) {
                    WeldSlot& slot = table[i];
                    if (slot.vertex < 0) {
                        slot = {key.x, key.y, key.z, std::int32_t(partitionStart[p] + vertexCount++)};
                        key.x = slot.vertex;
                        break;
                    }
                    if (slot.x == key.x && slot.y == key.y && slot.z == key.z) {
                        key.x = slot.vertex;
                        break;
                    }
                }
            }
        }
        vertexCounts[p] = vertexCount;
    });
    tables = {};
    m_workers.clear(); // their tables and pending keys are no longer needed
    if (cancelled)
        return std::nullopt;

    // Each corner's vertex, and the edges of each chunk counted by range of their smaller end.
    // An edge is kept in 32 bits: its larger end, and above it its smaller end within its range
    // (the more vertex numbers, the smaller the ranges: 2^8 vertices for 12 million numbers).
    const int vertexBits = std::max(1, int(std::bit_width(distinctCount)));
    const int vertexRangeBits = std::min(maximumVertexRangeBits, 32 - vertexBits);
    const std::uint32_t vertexRangeSize = std::uint32_t(1) << vertexRangeBits;
    const std::size_t rangeCount = (distinctCount >> vertexRangeBits) + 1;
    std::vector<std::uint32_t> edgeAt(chunkCount * rangeCount, 0);
    std::vector<std::vector<std::uint32_t>> chunkVertices(ParallelFor::workerCount(chunkCount, workerLimit));
    ParallelFor::run(chunkCount, workerLimit, [&](std::size_t c, std::size_t worker) {
        if (stopped())
            return;
        // The vertex of each of the chunk's distinct corners, from its keys: a table in cache.
        const Chunk& chunk = m_chunks[c];
        std::vector<std::uint32_t>& vertices = chunkVertices[worker];
        vertices.resize(chunk.keyCount());
        const NumberedKey* keys = m_keys.data() + chunk.offset;
        for (std::uint32_t k = 0; k < chunk.keyCount(); ++k)
            vertices[keys[k].distinct] = std::uint32_t(keys[k].x);
        const auto [first, last] = cornersOf(c);
        std::uint32_t* counts = edgeAt.data() + c * rangeCount;
        for (std::uint32_t* t = m_corners.data() + first; t < m_corners.data() + last; t += 3) {
            const std::uint32_t a = vertices[t[0]], b = vertices[t[1]], d = vertices[t[2]];
            t[0] = a;
            t[1] = b;
            t[2] = d;
            ++counts[std::min(a, b) >> vertexRangeBits];
            ++counts[std::min(b, d) >> vertexRangeBits];
            ++counts[std::min(a, d) >> vertexRangeBits];
        }
    });
    chunkVertices = {};
    if (cancelled)
        return std::nullopt;

    std::vector<std::uint32_t> rangeStart(rangeCount + 1, 0);
    std::uint32_t position = 0;
    for (std::size_t r = 0; r < rangeCount; ++r) {
        rangeStart[r] = position;
        for (std::size_t c = 0; c < chunkCount; ++c) {
            const std::uint32_t n = edgeAt[c * rangeCount + r];
            edgeAt[c * rangeCount + r] = position;
            position += n;
        }
    }
    rangeStart[rangeCount] = position;

    // The keys are done with: their memory takes the edges (as many as corners, a quarter of the
    // size of as many keys).
    static_assert(sizeof(NumberedKey) >= 4 * sizeof(std::uint32_t));
    auto* const edges = reinterpret_cast<std::uint32_t*>(m_keys.data());
    ParallelFor::run(chunkCount, workerLimit, [&](std::size_t c, std::size_t) {
        if (stopped())
            return;
        const auto [firstCorner, lastCorner] = cornersOf(c);
        const std::uint32_t* first = m_corners.data() + firstCorner;
        const std::uint32_t* last = m_corners.data() + lastCorner;
        std::uint32_t* at = edgeAt.data() + c * rangeCount;
        auto put = [&](std::uint32_t u, std::uint32_t v) {
            const std::uint32_t low = std::min(u, v), high = std::max(u, v);
            edges[at[low >> vertexRangeBits]++] = (low & (vertexRangeSize - 1)) << vertexBits | high;
        };
        for (const std::uint32_t* t = first; t < last; t += 3) {
            put(t[0], t[1]);
            put(t[1], t[2]);
            put(t[0], t[2]);
        }
    });
    if (cancelled)
        return std::nullopt;

    // Each range: its edges grouped by smaller end with a counting sort, each end's other ends
    // sorted and equal runs counted.
    struct RangeScratch {
        std::vector<std::uint32_t> ends;
        std::vector<std::uint32_t> others;
    };
    std::vector<RangeScratch> scratch(ParallelFor::workerCount(rangeCount, workerLimit));
    std::vector<std::int64_t> boundaryCounts(rangeCount, 0), nonManifoldCounts(rangeCount, 0);
    ParallelFor::run(rangeCount, workerLimit, [&](std::size_t r, std::size_t worker) {
        if (stopped())
            return;
        RangeScratch& s = scratch[worker];
        const std::uint32_t* first = edges + rangeStart[r];
        const std::uint32_t* last = edges + rangeStart[r + 1];
        // ends[v] first counts the edges whose smaller end is v - 1 (within the range), then
        // (summed) says where those of v begin; placing moves it on to where they end.
        s.ends.assign(vertexRangeSize + 1, 0);
        for (const std::uint32_t* e = first; e < last; ++e)
            ++s.ends[(*e >> vertexBits) + 1];
        for (std::uint32_t v = 0; v < vertexRangeSize; ++v)
            s.ends[v + 1] += s.ends[v];
        s.others.resize(std::size_t(last - first));
        const std::uint32_t highMask = (std::uint32_t(1) << vertexBits) - 1;
        for (const std::uint32_t* e = first; e < last; ++e)
            s.others[s.ends[*e >> vertexBits]++] = *e & highMask;
        std::int64_t boundary = 0, nonManifold = 0;
        std::uint32_t begin = 0;
        for (std::uint32_t v = 0; v < vertexRangeSize; ++v) {
            if (s.ends[v] != begin)
                countUses(s.others.data() + begin, s.others.data() + s.ends[v], boundary, nonManifold);
            begin = s.ends[v];
        }
        boundaryCounts[r] = boundary;
        nonManifoldCounts[r] = nonManifold;
    });
    if (cancelled)
        return std::nullopt;

    Counts counts;
    for (const std::int64_t n : vertexCounts)
        counts.uniqueVertexCount += n;
    for (std::size_t r = 0; r < rangeCount; ++r) {
        counts.boundaryEdgeCount += boundaryCounts[r];
        counts.nonManifoldEdgeCount += nonManifoldCounts[r];
    }
    return counts;
}
