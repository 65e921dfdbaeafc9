#include "Geometry/MeshWelder.h"

#include "Concurrency/ParallelFor.h"
#include "Memory/UnsetAllocator.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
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

void MeshWelder::ChunkWriter::addTriangles(const std::byte* triangles, std::size_t count, std::size_t stride)
{
    // The previous triangle's corners and numbers in plain locals (not arrays), so that the
    // compiler keeps them in registers: each corner is compared with them as a value read once.
    CornerBits r0 = m_recent.corners[0], r1 = m_recent.corners[1], r2 = m_recent.corners[2];
    std::uint32_t n0 = m_recent.numbers[0], n1 = m_recent.numbers[1], n2 = m_recent.numbers[2];
    bool has = m_recent.has;
    std::uint32_t* out = m_out;
    auto number = [&](const std::byte* at, CornerBits& c) __attribute__((always_inline)) {
        float x, y, z;
        std::memcpy(&x, at, 4);
        std::memcpy(&y, at + 4, 4);
        std::memcpy(&z, at + 8, 4);
        x += 0.0f;
        y += 0.0f;
        z += 0.0f;
        c = bitsOf(x, y, z);
        if (has && same(c, r0))
            return n0;
        if (has && same(c, r1))
            return n1;
        if (has && same(c, r2))
            return n2;
        return numberOf(c, x, y, z);
    };
    // The table is larger than the nearest cache: the slots of the corners a few triangles
    // ahead are fetched while this triangle's are looked up, so that a lookup seldom waits.
    constexpr std::size_t ahead = 8;
    auto prefetch = [&](const std::byte* triangle) __attribute__((always_inline)) {
        for (int k = 0; k < 3; ++k) {
            CornerBits c;
            std::memcpy(&c, triangle + 12 * k, sizeof c);
            __builtin_prefetch(m_slots + slotOf(c));
        }
    };
    for (std::size_t t = 0; t < count; ++t) {
        const std::byte* triangle = triangles + t * stride;
        if (t + ahead < count)
            prefetch(triangle + ahead * stride);
        CornerBits c0, c1, c2;
        const std::uint32_t a = number(triangle, c0), b = number(triangle + 12, c1), d = number(triangle + 24, c2);
        out[0] = a;
        out[1] = b;
        out[2] = d;
        out += 3;
        r0 = c0;
        r1 = c1;
        r2 = c2;
        n0 = a;
        n1 = b;
        n2 = d;
        has = true;
    }
    m_recent = {{r0, r1, r2}, {n0, n1, n2}, has};
    m_out = out;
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

    // A partition's keys in all chunks come before those of the next partition: partitionStart.
    const auto distinctCount = std::uint32_t(m_keyCount.load());
    std::vector<std::uint32_t> partitionStart(partitionCount + 1, 0);
    for (const Chunk& chunk : m_chunks)
        for (std::size_t p = 0; p < chunk.partitionEnds.size(); ++p)
            partitionStart[p + 1] += chunk.partitionEnds[p] - (p == 0 ? 0 : chunk.partitionEnds[p - 1]);
    for (std::size_t p = 0; p < partitionCount; ++p)
        partitionStart[p + 1] += partitionStart[p];
    // A vertex is numbered after the key that first met it, in chunk order: its chunk's first
    // number (chunkStart, the keys of the chunks before) plus its number among that chunk's
    // distinct corners, below the number of keys. Vertices near one another in the file so get
    // numbers near one another, and the edges of a chunk fall in few ranges of numbers (see
    // below) instead of in every one: a chunk's edges are then placed, and a range's gathered,
    // within a few places each.
    std::vector<std::uint32_t> chunkStart(chunkCount, 0);
    for (std::size_t c = 0; c + 1 < chunkCount; ++c)
        chunkStart[c + 1] = chunkStart[c] + m_chunks[c].keyCount();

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
            const std::uint32_t start = chunkStart[c];
            for (std::uint32_t k = p == 0 ? 0 : chunk.partitionEnds[p - 1]; k < chunk.partitionEnds[p]; ++k) {
                NumberedKey& key = keys[k];
                MeshVertexKey probe;
                probe.x = key.x;
                probe.y = key.y;
                probe.z = key.z;
                for (std::size_t i = hash(probe) & mask;; i = (i + 1) & mask) {
                    WeldSlot& slot = table[i];
                    if (slot.vertex < 0) {
                        slot = {key.x, key.y, key.z, std::int32_t(start + key.distinct)};
                        ++vertexCount;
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
        std::vector<std::uint32_t> buckets;
        std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>> edges;
    };
    std::vector<ChunkScratch> chunkScratch(ParallelFor::workerCount(chunkCount, workerLimit));
    ParallelFor::run(chunkCount, workerLimit, [&, vertexBits, vertexRangeBits](std::size_t c, std::size_t worker) {
        if (stopped())
            return;
        // Locals, not the closure's members: the stores below are of the same type, so the
        // compiler would read those again after each one.
        const int highBits = vertexBits, rangeBits = vertexRangeBits;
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
        // Each range's edges are placed in three buckets, one for each edge of a triangle
        // (3 * r + j): neighbouring triangles have their edges in the same range, and a single
        // count per range would make each triangle wait for the previous one's three counts.
        s.buckets.assign(3 * rangeCount, 0);
        std::uint32_t* const buckets = s.buckets.data();
        for (std::uint32_t* t = first; t < last; t += 3) {
            const std::uint32_t a = vertices[t[0]], b = vertices[t[1]], d = vertices[t[2]];
            t[0] = a;
            t[1] = b;
            t[2] = d;
            ++buckets[3 * (std::min(a, b) >> rangeBits)];
            ++buckets[3 * (std::min(b, d) >> rangeBits) + 1];
            ++buckets[3 * (std::min(a, d) >> rangeBits) + 2];
        }
        // buckets[i] counts, then says where bucket i begins; placing moves it on to where it
        // ends, so that the third bucket of range r ends where the range does.
        std::uint32_t position = 0;
        for (std::size_t i = 0; i < 3 * rangeCount; ++i)
            position += std::exchange(buckets[i], position);
        s.edges.resize(std::size_t(last - first));
        std::uint32_t* const edges = s.edges.data();
        const std::uint32_t lowMask = vertexRangeSize - 1;
        auto put = [&](std::uint32_t u, std::uint32_t v, std::uint32_t j) __attribute__((always_inline)) {
            const std::uint32_t low = std::min(u, v), high = std::max(u, v);
            edges[buckets[3 * (low >> rangeBits) + j]++] = (low & lowMask) << highBits | high;
        };
        for (const std::uint32_t* t = first; t < last; t += 3) {
            const std::uint32_t a = t[0], b = t[1], d = t[2];
            put(a, b, 0);
            put(b, d, 1);
            put(a, d, 2);
        }
        std::copy(edges, edges + (last - first), first);
        std::uint32_t* const ends = sliceEnds.data() + c * rangeCount;
        for (std::size_t r = 0; r < rangeCount; ++r)
            ends[r] = buckets[3 * r + 2];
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
        const int highBits = vertexBits; // a local: see the chunks' step
        RangeScratch& s = scratch[worker];
        // The edges are dealt alternately to two halves of each end's place, counted and placed
        // with counters of their own: neighbouring edges often share their smaller end, and one
        // counter would make each edge wait for the previous one's count.
        // evenEnds[v] and oddEnds[v] first count the edges of each half whose smaller end is v
        // (within the range), then say where those halves begin; placing moves them on to where
        // they end, so that oddEnds[v] is then where v's edges end.
        s.ends.assign(2 * std::size_t(vertexRangeSize), 0);
        std::uint32_t* const evenEnds = s.ends.data();
        std::uint32_t* const oddEnds = evenEnds + vertexRangeSize;
        auto forEachSlice = [&](auto&& even, auto&& odd) {
            for (std::size_t c = 0; c < chunkCount; ++c) {
                const std::uint32_t* chunkEdges = m_corners + cornersOf(c).first;
                const std::uint32_t* e = sliceEnds.data() + c * rangeCount;
                const std::uint32_t* first = chunkEdges + (r == 0 ? 0 : e[r - 1]);
                const std::uint32_t* const last = chunkEdges + e[r];
                for (; first + 1 < last; first += 2) {
                    even(first[0]);
                    odd(first[1]);
                }
                if (first < last)
                    even(first[0]);
            }
        };
        forEachSlice([&](std::uint32_t e) __attribute__((always_inline)) { ++evenEnds[e >> highBits]; },
                     [&](std::uint32_t e) __attribute__((always_inline)) { ++oddEnds[e >> highBits]; });
        // Vertex v's place: its even half, then its odd half.
        std::uint32_t position = 0;
        for (std::uint32_t v = 0; v < vertexRangeSize; ++v) {
            const std::uint32_t even = evenEnds[v], odd = oddEnds[v];
            evenEnds[v] = position;
            oddEnds[v] = position + even;
            position += even + odd;
        }
        const std::size_t edgeCount = position;
        s.others.resize(edgeCount + 3); // countUses() reads up to 3 values past the last
        std::uint32_t* const others = s.others.data();
        const std::uint32_t highMask = (std::uint32_t(1) << highBits) - 1;
        forEachSlice([&](std::uint32_t e) __attribute__((always_inline)) { others[evenEnds[e >> highBits]++] = e & highMask; },
                     [&](std::uint32_t e) __attribute__((always_inline)) { others[oddEnds[e >> highBits]++] = e & highMask; });
        std::int64_t boundary = 0, nonManifold = 0;
        std::uint32_t begin = 0;
        for (std::uint32_t v = 0; v < vertexRangeSize; ++v) {
            if (oddEnds[v] != begin)
                countUses(others + begin, others + oddEnds[v], boundary, nonManifold);
            begin = oddEnds[v];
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
