#pragma once

#include "Concurrency/CancellationToken.h"
#include "Geometry/MeshVertexKey.h"
#include "Memory/ScratchMemory.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Welds the corners of a list of triangles (at most 4,000,000: corners are numbered in 32
// bits) by their MeshVertexKey at a given quantum, and counts how many triangles use each edge of the welded
// mesh, on several threads. The triangles are cut into chunks of chunkTriangleCount; the
// corners of each chunk are handed over, in order, by whichever worker measures that chunk
// (any chunk on any worker, in any order), then count() does the rest:
//  1. Within a chunk, corners are first matched by their exact bits against the corners met
//     lately, in a small table kept in cache where each corner takes the slot of its hash
//     (neighbouring triangles share most of their corners); only the others are quantised into
//     keys. A corner met again after its slot was taken over makes a second key, which the
//     weld joins with the first: the table only spares work. The chunk's keys are then ordered
//     by partition: the partition of a key is given by its hash, and there are enough
//     partitions for each one's open-addressing table to stay in cache.
//  2. The partitions are welded in parallel, each from its slice of every chunk's keys. A
//     vertex is numbered after the key that first met it (its chunk, then its number in the
//     chunk), so vertex numbers are unique but not dense, and follow the file's order: which
//     vertex gets which number changes no count.
//  3. Each chunk gives its corners their vertices, from its own keys, and writes its edges over
//     its corners, grouped by range of their smaller vertex (the edges are placed in cache and
//     copied back). Each range then counts the uses of its edges, from its slice of every
//     chunk's, by a counting sort in cache. No array of edges is made for the whole mesh.
// The large arrays live in one block of scratch memory kept from one welder to the next.
// Every step works on flat arrays filled at known places, so the counts do not depend on the
// number of threads or on the order in which they ran.
class MeshWelder {
public:
    static constexpr std::int64_t chunkTriangleCount = 65'536;

    struct Counts {
        std::int64_t uniqueVertexCount = 0;
        std::int64_t boundaryEdgeCount = 0;    // edges used by exactly one triangle
        std::int64_t nonManifoldEdgeCount = 0; // edges used by three triangles or more
    };

    // For triangleCount triangles handed over by at most workerCount workers at once, welded
    // at the given quantum.
    MeshWelder(std::int64_t triangleCount, std::size_t workerCount, double quantum = MeshVertexKey::quantum);
    ~MeshWelder();
    MeshWelder(const MeshWelder&) = delete;
    MeshWelder& operator=(const MeshWelder&) = delete;

    std::int64_t chunkCount() const { return std::int64_t(m_chunks.size()); }

private:
    // A corner's coordinates as they are stored, bit for bit.
    struct CornerBits {
        std::uint32_t x = 0, y = 0, z = 0;
    };
    struct LocalSlot {
        CornerBits corner{};
        std::uint32_t tag = 0; // the chunk's stamp above the corner's number in its chunk
    };
    static constexpr std::size_t localSlotCount = 16384;
    static constexpr int distinctBits = 18; // a chunk's corners number below 2^18
    static constexpr std::uint32_t maximumStamp = std::uint32_t(1) << (32 - distinctBits);
    static_assert(3 * chunkTriangleCount <= (std::int64_t(1) << distinctBits));

    // A distinct corner's key with its number among its chunk's distinct corners.
    struct NumberedKey {
        std::int32_t x, y, z;
        std::uint32_t distinct;
    };
    // A worker's room in the scratch block, made ready by its first writer. The pending keys
    // are sized for the worst (every corner distinct): only what is written takes memory.
    struct alignas(64) WorkerState {
        LocalSlot* localSlots = nullptr; // localSlotCount of them
        std::uint32_t stamp = 0;
        MeshVertexKey* pending = nullptr; // the current chunk's distinct corners, in order
        std::uint32_t* partitions = nullptr; // the partition of each of them
    };
    struct Chunk {
        std::size_t offset = 0; // where its keys begin among the finished keys
        std::vector<std::uint32_t> partitionEnds; // where each partition's keys end, from offset
        std::uint32_t keyCount() const { return partitionEnds.empty() ? 0 : partitionEnds.back(); }
    };

public:
    // Where one worker hands over the corners of one chunk's triangles, in the triangles' order,
    // then finish().
    class ChunkWriter {
    public:
        // The three corners of a triangle (x, y, z of each), -0 taken as 0.
        void addTriangle(const float (&p)[9]) { addTriangles(reinterpret_cast<const std::byte*>(p), 1, sizeof p); }

        // Hands over count triangles of nine floats each (x, y, z of their three corners),
        // stride bytes apart, -0 taken as 0. Files list neighbouring triangles one after
        // another, so a corner is most often one of the previous triangle's: those are compared
        // first, without going to the table. What changes from one triangle to the next is kept
        // in registers for the whole run: handed over one by one, each triangle's corners would
        // be stored as floats and read again as words.
        void addTriangles(const std::byte* triangles, std::size_t count, std::size_t stride);

        // Ends the chunk; its corners must all have been added for count() to be meaningful.
        void finish();

    private:
        friend class MeshWelder;
        static CornerBits bitsOf(float x, float y, float z)
        {
            return {std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(z)};
        }
        static bool same(const CornerBits& a, const CornerBits& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
        // The corner's slot in the table of corners met lately.
        static std::size_t slotOf(const CornerBits& corner)
        {
            std::uint64_t h = (std::uint64_t(corner.x) << 32 | corner.y) * 0x9E3779B97F4A7C15ull;
            h ^= std::uint64_t(corner.z) * 0xC2B2AE3D27D4EB4Full;
            h ^= h >> 29;
            return std::size_t(h & (localSlotCount - 1));
        }
        // The corner's number among the chunk's distinct corners.
        std::uint32_t numberOf(const CornerBits& corner, float x, float y, float z)
        {
            LocalSlot& slot = m_slots[slotOf(corner)];
            if (slot.tag >> distinctBits == m_stamp && same(slot.corner, corner))
                return slot.tag & ((std::uint32_t(1) << distinctBits) - 1);
            // Not met lately: a distinct corner of its own, which takes the slot over.
            const auto distinct = std::uint32_t(m_pendingCount++);
            slot = {corner, m_stamp << distinctBits | distinct};
            m_pending[distinct] = MeshVertexKey(x, y, z, m_quantum);
            return distinct;
        }
        ChunkWriter(MeshWelder& welder, Chunk& chunk, WorkerState& worker, std::uint32_t* out);

        // The previous triangle's corners and their numbers, when there is one.
        struct Recent {
            CornerBits corners[3];
            std::uint32_t numbers[3];
            bool has = false;
        };

        // The worker's state is copied in and written back by finish(): what changes for every
        // corner stays in this writer, not in memory next to another worker's state.
        MeshWelder* m_welder;
        Chunk* m_chunk;
        WorkerState* m_worker;
        LocalSlot* m_slots;
        std::uint32_t m_stamp;
        MeshVertexKey* m_pending;
        double m_quantum;
        std::size_t m_pendingCount = 0;
        std::uint32_t* m_out;
        Recent m_recent;
    };

    // The writer of chunk number chunk (below chunkCount()) for worker number worker (below the
    // worker count given at construction). Each chunk is written once.
    ChunkWriter writer(std::size_t chunk, std::size_t worker);

    // The counts of the welded mesh once every chunk is written, on up to workerLimit threads;
    // none when cancelled (polled before each piece of work of every step).
    std::optional<Counts> count(const CancellationToken& cancellation, std::size_t workerLimit);

    static std::uint64_t hash(const MeshVertexKey& key)
    {
        std::uint64_t h = (std::uint64_t(std::uint32_t(key.x)) << 32 | std::uint32_t(key.y)) * 0x9E3779B97F4A7C15ull;
        h ^= std::uint64_t(std::uint32_t(key.z)) * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 31;
        h *= 0xBF58476D1CE4E5B9ull;
        return h ^ (h >> 29);
    }

private:
    static std::size_t workerRoomBytes();
    std::size_t partitionOf(std::uint64_t h) const { return std::size_t(((h >> 32) * m_partitionCount) >> 32); }

    std::int64_t m_triangleCount;
    double m_quantum;
    std::size_t m_partitionCount;
    std::vector<Chunk> m_chunks;
    std::vector<WorkerState> m_workers;
    // One block holds the large arrays below and the workers' rooms: kept from one welder to the
    // next (see ScratchMemory), so a model after another is welded in memory already faulted in.
    ScratchMemory m_scratch;
    // Per corner: its number among its chunk's distinct corners, then its vertex.
    std::uint32_t* m_corners = nullptr;
    // The finished chunks' keys, each chunk's ordered by partition, in the order chunks finish;
    // later the edges (three per triangle) grouped by range. Sized for the worst (every corner
    // distinct): only what is written takes memory.
    NumberedKey* m_keys = nullptr;
    std::byte* m_workerRooms = nullptr;
    std::atomic<std::size_t> m_keyCount{0};
};
