#include "SceneGraph/VertexClustering.h"

#include "Concurrency/ParallelFor.h"
#include "Memory/LargeBuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace VertexClustering {

namespace {

constexpr int cellBits = 21; // per axis, so that a cell's three numbers fit one 64-bit key
constexpr std::int64_t cellsPerAxis = std::int64_t(1) << cellBits;
constexpr std::int64_t chunkTriangleCount = 65'536;

// The cell → vertex numbers met so far: open addressing over keys plus one (zero is empty),
// grown at half full.
class CellTable {
public:
    CellTable() { resize(1 << 12); }

    // Empty again, its room kept (fresh memory costs a page fault per page).
    void clear()
    {
        std::fill(m_keys.begin(), m_keys.end(), 0);
        m_count = 0;
    }
    // Room for count cells without growing.
    void reserve(std::size_t count)
    {
        std::size_t size = m_keys.size();
        while (size < 2 * count + 2)
            size *= 2;
        if (size > m_keys.size())
            resize(size);
    }

    // The vertex of the cell, or inserted as `next` when the cell is new.
    std::uint32_t find(std::uint64_t key, std::uint32_t next, bool& inserted)
    {
        const std::uint64_t stored = key + 1;
        for (std::size_t slot = hash(key) & m_mask;; slot = (slot + 1) & m_mask) {
            if (m_keys[slot] == stored) {
                inserted = false;
                return m_values[slot];
            }
            if (m_keys[slot] == 0) {
                m_keys[slot] = stored;
                m_values[slot] = next;
                inserted = true;
                if (++m_count * 2 > m_keys.size())
                    resize(m_keys.size() * 2);
                return next;
            }
        }
    }

    static std::size_t hash(std::uint64_t key)
    {
        key ^= key >> 29;
        key *= 0xbf58476d1ce4e5b9ULL;
        key ^= key >> 32;
        return std::size_t(key);
    }

private:
    void resize(std::size_t size)
    {
        std::vector<std::uint64_t, LargeBuffer::Allocator<std::uint64_t>> keys(size, 0);
        std::vector<std::uint32_t, LargeBuffer::Allocator<std::uint32_t>> values(size, 0);
        const std::size_t mask = size - 1;
        for (std::size_t i = 0; i < m_keys.size(); ++i) {
            if (m_keys[i] == 0)
                continue;
            std::size_t slot = hash(m_keys[i] - 1) & mask;
            while (keys[slot] != 0)
                slot = (slot + 1) & mask;
            keys[slot] = m_keys[i];
            values[slot] = m_values[i];
        }
        m_keys = std::move(keys);
        m_values = std::move(values);
        m_mask = mask;
    }

    std::vector<std::uint64_t, LargeBuffer::Allocator<std::uint64_t>> m_keys;
    std::vector<std::uint32_t, LargeBuffer::Allocator<std::uint32_t>> m_values;
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
};

// The geometry's positions read in place: single-precision ones without a call.
class Positions {
public:
    explicit Positions(const GeometrySource& source)
        : m_source(source), m_first(source.data.data() + source.dataOffset), m_stride(source.dataStride),
          m_isSinglePrecision(source.bytesPerComponent == 4)
    {
    }
    std::array<float, 3> operator[](std::uint32_t j) const
    {
        if (!m_isSinglePrecision)
            return m_source.position(j);
        std::array<float, 3> p;
        std::memcpy(p.data(), m_first + std::int64_t(j) * m_stride, sizeof p);
        return p;
    }

private:
    const GeometrySource& m_source;
    const std::byte* m_first;
    std::int64_t m_stride;
    bool m_isSinglePrecision;
};

// What the clustering looks at: one vertex source and nothing else, triangle elements only.
const GeometrySource* onlyPositions(const SceneGeometry& geometry)
{
    if (geometry.sources().size() != 1 || geometry.sources().front().semantic != GeometrySource::Semantic::vertex)
        return nullptr;
    for (const GeometryElement& element : geometry.elements()) {
        if (element.primitiveType != GeometryElement::PrimitiveType::triangles || !element.readableTriangleCount())
            return nullptr;
    }
    return &geometry.sources().front();
}

} // namespace

std::int64_t triangleCount(const SceneGeometry& geometry)
{
    std::int64_t count = 0;
    for (const GeometryElement& element : geometry.elements()) {
        if (element.primitiveType == GeometryElement::PrimitiveType::triangles)
            count += element.readableTriangleCount().value_or(0);
    }
    return count;
}

std::shared_ptr<SceneGeometry> clustered(const SceneGeometry& geometry, double cellSize)
{
    const GeometrySource* source = onlyPositions(geometry);
    const auto& box = geometry.boundingBox();
    if (!source || !box || !(cellSize > 0) || !std::isfinite(cellSize))
        return nullptr;
    const std::int64_t positionCount = source->readablePositionCount().value_or(0);
    const std::int64_t total = triangleCount(geometry);
    if (positionCount <= 0 || total <= 0)
        return nullptr;
    // Never more cells along an axis than a key holds.
    const double extent = std::max({double(box->max.x) - box->min.x, double(box->max.y) - box->min.y,
                                    double(box->max.z) - box->min.z});
    const double scale = 1 / std::max(cellSize, extent / double(cellsPerAxis - 2));
    const double origin[3] = {box->min.x, box->min.y, box->min.z};
    const Positions positions(*source);

    auto cellKey = [&](const std::array<float, 3>& p, std::uint64_t& key) {
        std::uint64_t k = 0;
        for (int axis = 0; axis < 3; ++axis) {
            // Truncated, which floors what is not negative (a call to floor would cost more
            // than the rest of the corner's work).
            const double c = (double(p[std::size_t(axis)]) - origin[axis]) * scale;
            if (!(c >= 0 && c < double(cellsPerAxis))) // not finite, or outside the box
                return false;
            k = (k << cellBits) | std::uint64_t(c);
        }
        key = k;
        return true;
    };

    // The triangles are cut into chunks of a fixed size, clustered apart on several threads
    // (each numbering the cells it meets in the order it meets them), then the chunks' cells are
    // numbered in chunk order: a cell's vertex is the first corner met in the first chunk that
    // meets it, as a walk of every triangle in order would give, whatever the threads did.
    struct ChunkRange {
        std::size_t element;
        std::int64_t first, last;
    };
    std::vector<ChunkRange> ranges;
    for (std::size_t e = 0; e < geometry.elements().size(); ++e) {
        const std::int64_t count = geometry.elements()[e].readableTriangleCount().value_or(0);
        for (std::int64_t first = 0; first < count; first += chunkTriangleCount)
            ranges.push_back({e, first, std::min(count, first + chunkTriangleCount)});
    }
    struct Chunk {
        std::vector<std::uint64_t> cells;              // the distinct cells, in the order met
        std::vector<std::array<float, 3>> firstCorners; // the first corner met in each
        std::vector<std::uint32_t> triangles;           // kept, over the chunk's cell numbers
        bool readable = true;
    };
    std::vector<Chunk> chunks(ranges.size());
    // What a worker keeps from one chunk to the next, emptied for each: its table, the last
    // cells met in front of it (neighbouring triangles share most of theirs), and the last
    // triangles kept, by their vertices turned so that the smallest comes first.
    struct Recent {
        std::uint64_t key = ~std::uint64_t(0);
        std::uint32_t vertex = 0;
    };
    constexpr std::size_t recentCount = 4096;
    constexpr std::size_t keptCount = 4096;
    struct Worker {
        CellTable table;
        std::vector<Recent> recent = std::vector<Recent>(recentCount);
        std::vector<std::array<std::uint32_t, 3>> lastKept = std::vector<std::array<std::uint32_t, 3>>(keptCount);
    };
    std::vector<Worker> workers(ParallelFor::workerCount(ranges.size()));
    ParallelFor::run(ranges.size(), [&](std::size_t c, std::size_t worker) {
        const ChunkRange& range = ranges[c];
        Chunk& chunk = chunks[c];
        CellTable& table = workers[worker].table;
        table.clear();
        auto& recent = workers[worker].recent;
        std::fill(recent.begin(), recent.end(), Recent{});
        auto& lastKept = workers[worker].lastKept;
        std::fill(lastKept.begin(), lastKept.end(), std::array<std::uint32_t, 3>{~0u, ~0u, ~0u});
        geometry.elements()[range.element].forEachTriangle(range.first, range.last, [&](std::uint32_t i0, std::uint32_t i1,
                                                                                         std::uint32_t i2) {
            if (!chunk.readable)
                return;
            const std::uint32_t corners[3] = {i0, i1, i2};
            std::uint32_t v[3];
            for (int k = 0; k < 3; ++k) {
                // A corner the drawing could not read, or not finite: the full mesh is drawn
                // as it is.
                if (std::int64_t(corners[k]) >= positionCount) {
                    chunk.readable = false;
                    return;
                }
                const std::array<float, 3> p = positions[corners[k]];
                std::uint64_t key = 0;
                if (!cellKey(p, key)) {
                    chunk.readable = false;
                    return;
                }
                Recent& slot = recent[CellTable::hash(key) & (recentCount - 1)];
                if (slot.key != key) {
                    bool inserted = false;
                    slot.vertex = table.find(key, std::uint32_t(chunk.cells.size()), inserted);
                    slot.key = key;
                    if (inserted) {
                        chunk.cells.push_back(key);
                        chunk.firstCorners.push_back(p);
                    }
                }
                v[k] = slot.vertex;
            }
            if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2])
                return;
            // The same turn (orientation kept) starting from the smallest vertex.
            const int first = v[0] < v[1] ? (v[0] < v[2] ? 0 : 2) : (v[1] < v[2] ? 1 : 2);
            const std::array<std::uint32_t, 3> turned{v[first], v[(first + 1) % 3], v[(first + 2) % 3]};
            auto& kept = lastKept[CellTable::hash((std::uint64_t(turned[0]) << 32) ^ (std::uint64_t(turned[1]) << 16)
                                                  ^ turned[2])
                                  & (keptCount - 1)];
            if (kept == turned)
                return;
            kept = turned;
            chunk.triangles.insert(chunk.triangles.end(), turned.begin(), turned.end());
        });
    });
    std::int64_t keptTriangles = 0;
    for (const Chunk& chunk : chunks) {
        if (!chunk.readable)
            return nullptr;
        keptTriangles += std::int64_t(chunk.triangles.size() / 3);
    }
    if (keptTriangles * 2 > total)
        return nullptr;

    workers = {};
    // The cells numbered in chunk order; each chunk's numbers then turned into those.
    // The large arrays on pages of their own (see LargeBuffer): fresh memory is most of the cost.
    CellTable table;
    std::size_t chunkCells = 0;
    for (const Chunk& chunk : chunks)
        chunkCells += chunk.cells.size();
    table.reserve(chunkCells);
    std::vector<float, LargeBuffer::Allocator<float>> vertices;
    LargeBuffer::reserve(vertices, 3 * chunkCells);
    std::vector<std::vector<std::uint32_t>> vertexOfCell(chunks.size());
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        Chunk& chunk = chunks[c];
        vertexOfCell[c].resize(chunk.cells.size());
        for (std::size_t j = 0; j < chunk.cells.size(); ++j) {
            bool inserted = false;
            vertexOfCell[c][j] = table.find(chunk.cells[j], std::uint32_t(vertices.size() / 3), inserted);
            if (inserted)
                vertices.insert(vertices.end(), chunk.firstCorners[j].begin(), chunk.firstCorners[j].end());
        }
        chunk.cells = {};
        chunk.firstCorners = {};
    }
    std::vector<std::vector<std::uint32_t, LargeBuffer::Allocator<std::uint32_t>>> indices(geometry.elements().size());
    std::vector<std::size_t> offsets(chunks.size());
    std::vector<std::size_t> sizes(indices.size(), 0);
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        offsets[c] = sizes[ranges[c].element];
        sizes[ranges[c].element] += chunks[c].triangles.size();
    }
    for (std::size_t e = 0; e < indices.size(); ++e)
        indices[e].resize(sizes[e]); // every index written below
    ParallelFor::run(chunks.size(), [&](std::size_t c, std::size_t) {
        std::uint32_t* out = indices[ranges[c].element].data() + offsets[c];
        for (const std::uint32_t local : chunks[c].triangles)
            *out++ = vertexOfCell[c][local];
    });
    std::vector<GeometryElement> elements;
    elements.reserve(indices.size());
    for (auto& element : indices) {
        const auto count = std::int64_t(element.size() / 3);
        elements.push_back(GeometryElement::make(GeometryElement::PrimitiveType::triangles,
                                                 GeometryBuffer::adopt(std::move(element)), count, 4));
    }
    const auto vertexCount = std::int64_t(vertices.size() / 3);
    std::vector<GeometrySource> sources;
    sources.push_back(GeometrySource::make(GeometrySource::Semantic::vertex, GeometryBuffer::adopt(std::move(vertices)),
                                           vertexCount, 3, true, 4, 0, 12));
    return std::make_shared<SceneGeometry>(std::move(sources), std::move(elements), geometry.materials());
}

} // namespace VertexClustering
