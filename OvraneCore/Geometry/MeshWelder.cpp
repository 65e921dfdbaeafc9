#include "Geometry/MeshWelder.h"

#include "Concurrency/ParallelFor.h"
#include "Memory/UnsetAllocator.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <utility>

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

// Each array of the scratch block starts on a page of its own.
std::size_t roomOf(std::size_t bytes) { return (bytes + 4095) / 4096 * 4096; }

struct WeldSlot {
    std::int32_t x, y, z;
    std::int32_t vertex; // -1: free
};

// Counts, among the other ends of one vertex's edges, those met once and those met three times
// or more (the 3 values after the last must be readable). A vertex has few (six on average in
// a closed mesh, each edge met twice): each end is compared with all of them at once, four to a
// vector, which costs no branch per comparison; more than sixteen are sorted first.
#if defined(__SSE2__)
// countUses() for more than 4 × (vectors - 1) ends and up to 4 × vectors, read in place: the
// values past the last (3 at most) are read but never counted.
template <int vectors>
void countUsesInVectors(const std::uint32_t* first, std::ptrdiff_t n, std::int64_t& boundary, std::int64_t& nonManifold)
{
    __m128i lanes[vectors];
    for (int k = 0; k < vectors; ++k)
        lanes[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first) + k);
    const unsigned ends = (1u << n) - 1; // the bits of the ends themselves
    auto sameAs = [&](std::ptrdiff_t i) {
        const __m128i end = _mm_set1_epi32(int(first[i]));
        unsigned same = 0;
#pragma GCC unroll 4
        for (int k = 0; k < vectors; ++k)
            same |= unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(lanes[k], end)))) << (4 * k);
        return same & ends;
    };
    // Once: a single bit. Three times or more (rare): bits left after the lowest two are
    // cleared; such ends are then counted where met first (no earlier bit).
    unsigned once = 0, thrice = 0;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        const unsigned same = sameAs(i), withoutOne = same & (same - 1);
        once += withoutOne == 0;
        thrice |= withoutOne & (withoutOne - 1);
    }
    boundary += once;
    if (thrice != 0) {
        for (std::ptrdiff_t i = 0; i < n; ++i) {
            const unsigned same = sameAs(i), withoutOne = same & (same - 1);
            nonManifold += ((withoutOne & (withoutOne - 1)) != 0) & ((same & ((1u << i) - 1)) == 0);
        }
    }
}
#endif

// Counts, among the other ends of one vertex's edges, those met once and those met three times
// or more (the 3 values after the last must be readable). A vertex has few (six on average in
// a closed mesh, each edge met twice): each end is compared with all of them at once, four to a
// vector, which costs no branch per comparison; more than sixteen are sorted first.
void countUses(std::uint32_t* first, std::uint32_t* last, std::int64_t& boundary, std::int64_t& nonManifold)
{
    const std::ptrdiff_t n = last - first;
#if defined(__SSE2__)
    switch ((n + 3) / 4) {
    case 1:
        return countUsesInVectors<1>(first, n, boundary, nonManifold);
    case 2:
        return countUsesInVectors<2>(first, n, boundary, nonManifold);
    case 3:
        return countUsesInVectors<3>(first, n, boundary, nonManifold);
    case 4:
        return countUsesInVectors<4>(first, n, boundary, nonManifold);
    default:
        break;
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
      m_workers(std::max<std::size_t>(workerCount, 1))
{
    // The block: the corners, then each worker's room, then the keys (their generous end last).
    const auto cornerCount = std::size_t(3 * m_triangleCount);
    const std::size_t cornerBytes = roomOf(cornerCount * sizeof(std::uint32_t));
    const std::size_t workerBytes = m_workers.size() * workerRoomBytes();
    m_scratch = ScratchMemory(cornerBytes + workerBytes + cornerCount * sizeof(NumberedKey));
    m_corners = reinterpret_cast<std::uint32_t*>(m_scratch.data());
    m_workerRooms = m_scratch.data() + cornerBytes;
    m_keys = reinterpret_cast<NumberedKey*>(m_workerRooms + workerBytes);
}

std::size_t MeshWelder::workerRoomBytes()
{
    return roomOf(localSlotCount * sizeof(LocalSlot)) + roomOf(3 * chunkTriangleCount * sizeof(MeshVertexKey))
        + roomOf(3 * chunkTriangleCount * sizeof(std::uint32_t));
}

MeshWelder::~MeshWelder() = default;

MeshWelder::ChunkWriter::ChunkWriter(MeshWelder& welder, Chunk& chunk, WorkerState& worker, std::uint32_t* out)
    : m_welder(&welder), m_chunk(&chunk), m_worker(&worker), m_slots(worker.localSlots), m_stamp(worker.stamp),
      m_pending(worker.pending), m_quantum(welder.m_quantum), m_out(out)
{
}

MeshWelder::ChunkWriter MeshWelder::writer(std::size_t chunk, std::size_t worker)
{
    WorkerState& state = m_workers[worker];
    if (state.localSlots == nullptr) {
        std::byte* room = m_workerRooms + worker * workerRoomBytes();
        state.localSlots = reinterpret_cast<LocalSlot*>(room);
        std::fill_n(state.localSlots, localSlotCount, LocalSlot{}); // the room may hold an earlier welder's values
        room += roomOf(localSlotCount * sizeof(LocalSlot));
        state.pending = reinterpret_cast<MeshVertexKey*>(room);
        room += roomOf(3 * chunkTriangleCount * sizeof(MeshVertexKey));
        state.partitions = reinterpret_cast<std::uint32_t*>(room);
        state.stamp = 0;
    }
    // A new stamp frees every slot at once; the table is cleared only when the stamps run out.
    if (++state.stamp == maximumStamp) {
        std::fill_n(state.localSlots, localSlotCount, LocalSlot{});
        state.stamp = 1;
    }
    return ChunkWriter(*this, m_chunks[chunk], state, m_corners + 3 * std::int64_t(chunk) * chunkTriangleCount);
}

void MeshWelder::ChunkWriter::finish()
{
    m_worker->stamp = m_stamp;
    const MeshVertexKey* pending = m_pending;
    const std::size_t pendingCount = m_pendingCount;
    std::uint32_t* partitions = m_worker->partitions;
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
    NumberedKey* out = m_welder->m_keys + m_chunk->offset;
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
            NumberedKey* keys = m_keys + chunk.offset;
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

    // Each chunk's edges, grouped by range of their smaller end, are written over its corners
    // (three of each per triangle): its corners are given their vertices and the ranges counted,
    // then the edges placed in cache and copied back. No array of edges is made for the whole
    // mesh, and a chunk's work stays within its own few hundred kilobytes.
    // An edge is kept in 32 bits: its larger end, and above it its smaller end within its range
    // (the more vertex numbers, the smaller the ranges: 2^8 vertices for 12 million numbers).
    const int vertexBits = std::max(1, int(std::bit_width(distinctCount)));
    const int vertexRangeBits = std::min(maximumVertexRangeBits, 32 - vertexBits);
    const std::uint32_t vertexRangeSize = std::uint32_t(1) << vertexRangeBits;
    const std::size_t rangeCount = (distinctCount >> vertexRangeBits) + 1;
    // sliceEnds[c * rangeCount + r]: where chunk c's edges of range r end, from its first corner.
    std::vector<std::uint32_t> sliceEnds(chunkCount * rangeCount, 0);
    struct ChunkScratch {
        std::vector<std::uint32_t> vertices;
        std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>> edges;
    };
    std::vector<ChunkScratch> chunkScratch(ParallelFor::workerCount(chunkCount, workerLimit));
    ParallelFor::run(chunkCount, workerLimit, [&, vertexBits, vertexRangeBits](std::size_t c, std::size_t worker) {
        if (stopped())
            return;
        // The vertex of each of the chunk's distinct corners, from its keys: a table in cache.
        const Chunk& chunk = m_chunks[c];
        ChunkScratch& s = chunkScratch[worker];
        s.vertices.resize(chunk.keyCount());
        std::uint32_t* const vertices = s.vertices.data();
        const NumberedKey* keys = m_keys + chunk.offset;
        for (std::uint32_t k = 0; k < chunk.keyCount(); ++k)
            vertices[keys[k].distinct] = std::uint32_t(keys[k].x);
        const auto [firstCorner, lastCorner] = cornersOf(c);
        std::uint32_t* const first = m_corners + firstCorner;
        std::uint32_t* const last = m_corners + lastCorner;
        std::uint32_t* const ends = sliceEnds.data() + c * rangeCount;
        for (std::uint32_t* t = first; t < last; t += 3) {
            const std::uint32_t a = vertices[t[0]], b = vertices[t[1]], d = vertices[t[2]];
            t[0] = a;
            t[1] = b;
            t[2] = d;
            ++ends[std::min(a, b) >> vertexRangeBits];
            ++ends[std::min(b, d) >> vertexRangeBits];
            ++ends[std::min(a, d) >> vertexRangeBits];
        }
        // ends[r] counts, then says where range r begins; placing moves it on to where it ends.
        std::uint32_t position = 0;
        for (std::size_t r = 0; r < rangeCount; ++r)
            position += std::exchange(ends[r], position);
        s.edges.resize(std::size_t(last - first));
        std::uint32_t* const edges = s.edges.data();
        const std::uint32_t lowMask = vertexRangeSize - 1;
        auto put = [&](std::uint32_t u, std::uint32_t v) {
            const std::uint32_t low = std::min(u, v), high = std::max(u, v);
            edges[ends[low >> vertexRangeBits]++] = (low & lowMask) << vertexBits | high;
        };
        for (const std::uint32_t* t = first; t < last; t += 3) {
            put(t[0], t[1]);
            put(t[1], t[2]);
            put(t[0], t[2]);
        }
        std::copy(edges, edges + (last - first), first);
    });
    chunkScratch = {};
    if (cancelled)
        return std::nullopt;

    // Each range: its edges (a slice of each chunk's) grouped by smaller end with a counting
    // sort, each end's other ends sorted and equal runs counted.
    struct RangeScratch {
        std::vector<std::uint32_t> ends;
        std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>> others;
    };
    std::vector<RangeScratch> scratch(ParallelFor::workerCount(rangeCount, workerLimit));
    std::vector<std::int64_t> boundaryCounts(rangeCount, 0), nonManifoldCounts(rangeCount, 0);
    ParallelFor::run(rangeCount, workerLimit, [&, vertexBits](std::size_t r, std::size_t worker) {
        if (stopped())
            return;
        RangeScratch& s = scratch[worker];
        // ends[v] first counts the edges whose smaller end is v - 1 (within the range), then
        // (summed) says where those of v begin; placing moves it on to where they end.
        s.ends.assign(vertexRangeSize + 1, 0);
        std::uint32_t* const ends = s.ends.data();
        std::size_t edgeCount = 0;
        auto forEachSlice = [&](auto&& body) {
            for (std::size_t c = 0; c < chunkCount; ++c) {
                const std::uint32_t* chunkEdges = m_corners + cornersOf(c).first;
                const std::uint32_t* e = sliceEnds.data() + c * rangeCount;
                body(chunkEdges + (r == 0 ? 0 : e[r - 1]), chunkEdges + e[r]);
            }
        };
        forEachSlice([&](const std::uint32_t* first, const std::uint32_t* last) {
            edgeCount += std::size_t(last - first);
            for (const std::uint32_t* e = first; e < last; ++e)
                ++ends[(*e >> vertexBits) + 1];
        });
        for (std::uint32_t v = 0; v < vertexRangeSize; ++v)
            ends[v + 1] += ends[v];
        s.others.resize(edgeCount + 3); // countUses() reads up to 3 values past the last
        std::uint32_t* const others = s.others.data();
        const std::uint32_t highMask = (std::uint32_t(1) << vertexBits) - 1;
        forEachSlice([&](const std::uint32_t* first, const std::uint32_t* last) {
            for (const std::uint32_t* e = first; e < last; ++e)
                others[ends[*e >> vertexBits]++] = *e & highMask;
        });
        std::int64_t boundary = 0, nonManifold = 0;
        std::uint32_t begin = 0;
        for (std::uint32_t v = 0; v < vertexRangeSize; ++v) {
            if (ends[v] != begin)
                countUses(others + begin, others + ends[v], boundary, nonManifold);
            begin = ends[v];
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
