#include "Geometry/MeshInspector.h"

#include "Geometry/GeometryBufferReading.h"
#include "Geometry/MeshVertexKey.h"
#include "Geometry/ModelLoadingLimits.h"
#include "Memory/LargeBuffer.h"
#include "ModelFiles/SceneLoader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Open-addressing table from vertex key to welded index (first appearance order). Flat
// slots, linear probing, grown at half load: no allocation per vertex.
class WeldTable {
public:
    void reserveFor(std::int64_t expected)
    {
        std::size_t capacity = 1024;
        while (capacity < std::size_t(std::clamp<std::int64_t>(expected, 0, std::int64_t(1) << 26)))
            capacity *= 2;
        rehash(capacity);
    }

    // The welded index of a key (a new one when the key is new); h is hash(key).
    std::int32_t indexOf(const MeshVertexKey& key, std::uint64_t h)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            rehash(std::max<std::size_t>(1024, m_slots.size() * 2));
        std::size_t i = h & m_mask;
        while (true) {
            Slot& slot = m_slots[i];
            if (slot.index < 0) {
                slot = {key.x, key.y, key.z, std::int32_t(m_count)};
                return std::int32_t(m_count++);
            }
            if (slot.x == key.x && slot.y == key.y && slot.z == key.z)
                return slot.index;
            i = (i + 1) & m_mask;
        }
    }

    // Starts loading the slot where a key of hash h is looked for first (a hint; any table state).
    void prefetch(std::uint64_t h) const { __builtin_prefetch(m_slots.data() + (h & m_mask), 1); }

    static std::uint64_t hash(const MeshVertexKey& key)
    {
        std::uint64_t h = (std::uint64_t(std::uint32_t(key.x)) << 32 | std::uint32_t(key.y)) * 0x9E3779B97F4A7C15ull;
        h ^= std::uint64_t(std::uint32_t(key.z)) * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 31;
        h *= 0xBF58476D1CE4E5B9ull;
        return h ^ (h >> 29);
    }

    std::size_t size() const { return m_count; }
    void clear()
    {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_count = 0;
    }

private:
    struct Slot {
        std::int32_t x, y, z;
        std::int32_t index = -1;
    };

    void rehash(std::size_t capacity)
    {
        std::vector<Slot> old = std::move(m_slots);
        LargeBuffer::reserve(m_slots, capacity);
        m_slots.assign(capacity, Slot{0, 0, 0, -1});
        m_mask = capacity - 1;
        for (const Slot& s : old) {
            if (s.index < 0)
                continue;
            const MeshVertexKey key = keyOf(s);
            std::size_t j = hash(key) & m_mask;
            while (m_slots[j].index >= 0)
                j = (j + 1) & m_mask;
            m_slots[j] = s;
        }
    }

    static MeshVertexKey keyOf(const Slot& s)
    {
        MeshVertexKey key;
        key.x = s.x;
        key.y = s.y;
        key.z = s.z;
        return key;
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
};

// Corners waiting to be welded, in order, as the exact single-precision coordinates they were
// measured at. Neighbouring triangles share most of their corners, so a batch is first
// matched against itself by those exact bits in a small table that stays in cache; only its
// distinct corners are then quantised into keys and looked up in the model's table, which is
// far larger than the caches, each slot fetched a few corners ahead. Corners that differ in
// their bits but not in their keys (-0 and +0, neighbours within the quantum) still meet in the
// model's table. The distinct corners reach it in their order of first appearance, so welded
// indices keep that order.
class CornerBatch {
public:
    static constexpr std::size_t capacity = 6144; // corners: 2,048 triangles

    using Corner = std::array<std::uint32_t, 3>; // the bits of x, y and z

    void reserve()
    {
        m_corners.reserve(capacity);
        m_keys.reserve(capacity);
        m_hashes.reserve(capacity);
        m_distinctOf.reserve(capacity);
        m_weldedOfDistinct.reserve(capacity);
        m_local.assign(localSlotCount, LocalSlot{});
    }

    bool isFull() const { return m_corners.size() >= capacity; }
    void add(float x, float y, float z)
    {
        m_corners.push_back({std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(z)});
    }
    void clear() { m_corners.clear(); }

    // Appends the welded index of every corner of the batch to welded, in order, and empties it.
    void weldInto(WeldTable& table, std::vector<std::uint32_t>& welded)
    {
        const std::size_t n = m_corners.size();
        if (n == 0)
            return;
        if (m_local.size() != localSlotCount)
            reserve();
        if (++m_stamp == maximumStamp) {
            std::fill(m_local.begin(), m_local.end(), LocalSlot{});
            m_stamp = 1;
        }
        m_keys.clear();
        m_hashes.clear();
        m_distinctOf.resize(n);
        for (std::size_t c = 0; c < n; ++c) {
            const Corner& corner = m_corners[c];
            std::uint64_t h = (std::uint64_t(corner[0]) << 32 | corner[1]) * 0x9E3779B97F4A7C15ull;
            h ^= std::uint64_t(corner[2]) * 0xC2B2AE3D27D4EB4Full;
            h ^= h >> 29;
            for (std::size_t i = h & (localSlotCount - 1);; i = (i + 1) & (localSlotCount - 1)) {
                LocalSlot& slot = m_local[i];
                if (slot.tag >> distinctBits != m_stamp) {
                    const auto distinct = std::uint32_t(m_keys.size());
                    slot = {corner, m_stamp << distinctBits | distinct};
                    m_distinctOf[c] = distinct;
                    const MeshVertexKey key(std::bit_cast<float>(corner[0]), std::bit_cast<float>(corner[1]),
                                            std::bit_cast<float>(corner[2]));
                    m_keys.push_back(key);
                    m_hashes.push_back(WeldTable::hash(key));
                    break;
                }
                if (slot.corner == corner) {
                    m_distinctOf[c] = slot.tag & ((1u << distinctBits) - 1);
                    break;
                }
            }
        }
        constexpr std::size_t lookAhead = 16;
        const std::size_t distinctCount = m_keys.size();
        m_weldedOfDistinct.resize(distinctCount);
        for (std::size_t d = 0; d < std::min(lookAhead, distinctCount); ++d)
            table.prefetch(m_hashes[d]);
        for (std::size_t d = 0; d < distinctCount; ++d) {
            if (d + lookAhead < distinctCount)
                table.prefetch(m_hashes[d + lookAhead]);
            m_weldedOfDistinct[d] = std::uint32_t(table.indexOf(m_keys[d], m_hashes[d]));
        }
        for (std::size_t c = 0; c < n; ++c)
            welded.push_back(m_weldedOfDistinct[m_distinctOf[c]]);
        m_corners.clear();
    }

private:
    static constexpr std::size_t localSlotCount = 16384; // above twice the capacity
    // A slot holds a corner and its tag: the batch's stamp above the corner's distinct number. A
    // slot is in use only when its stamp is the current batch's: nothing is cleared between batches.
    static constexpr int distinctBits = 13; // numbers below 8,192, above the capacity
    static constexpr std::uint32_t maximumStamp = std::uint32_t(1) << (32 - distinctBits);
    static_assert(capacity <= (std::size_t(1) << distinctBits));
    struct LocalSlot {
        Corner corner{};
        std::uint32_t tag = 0;
    };

    std::vector<Corner> m_corners;
    std::vector<MeshVertexKey> m_keys;             // per distinct corner
    std::vector<std::uint64_t> m_hashes;           // per distinct corner: hash of its key
    std::vector<std::uint32_t> m_distinctOf;       // per corner
    std::vector<std::uint32_t> m_weldedOfDistinct; // per distinct corner
    std::vector<LocalSlot> m_local;
    std::uint32_t m_stamp = 0;
};

// Counts the triangles that use each edge of the welded mesh (three welded corners per
// triangle). The edges are grouped by their smaller corner with a counting sort into one flat
// array; each corner's few other ends are then sorted and equal runs counted. Linear in the
// number of triangles, with no hashing and no sort of the whole edge list.
void countEdgeUses(const std::vector<std::uint32_t>& corners, std::size_t vertexCount, std::int64_t& boundary,
                   std::int64_t& nonManifold)
{
    auto forEachEdge = [&corners](auto&& body) {
        for (std::size_t t = 0; t + 3 <= corners.size(); t += 3) {
            const std::uint32_t a = corners[t], b = corners[t + 1], c = corners[t + 2];
            body(std::min(a, b), std::max(a, b));
            body(std::min(b, c), std::max(b, c));
            body(std::min(a, c), std::max(a, c));
        }
    };
    // ends[v] first counts the edges whose smaller corner is v - 1, then (summed) says where
    // those of v begin; filling moves it on to where they end.
    std::vector<std::uint32_t> ends;
    LargeBuffer::reserve(ends, vertexCount + 1);
    ends.assign(vertexCount + 1, 0);
    forEachEdge([&](std::uint32_t low, std::uint32_t) { ++ends[std::size_t(low) + 1]; });
    for (std::size_t v = 0; v < vertexCount; ++v)
        ends[v + 1] += ends[v];
    std::vector<std::uint32_t> others;
    LargeBuffer::reserve(others, corners.size());
    others.resize(corners.size());
    forEachEdge([&](std::uint32_t low, std::uint32_t high) { others[ends[low]++] = high; });

    boundary = 0;
    nonManifold = 0;
    std::uint32_t begin = 0;
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const auto first = others.begin() + begin, last = others.begin() + ends[v];
        begin = ends[v];
        if (last - first > 16) {
            std::sort(first, last);
        } else {
            for (auto i = first + 1; i < last; ++i)
                for (auto j = i; j > first && *(j - 1) > *j; --j)
                    std::iter_swap(j - 1, j);
        }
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
}

struct Accumulator {
    std::int64_t triangleCount = 0;
    double surfaceArea = 0;
    double signedVolume = 0;
    double overhangArea = 0;
    double minimum[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::infinity()};
    double maximum[3] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()};
    bool includesTopology = false;
    WeldTable vertexIndices;
    std::vector<std::uint32_t> weldedCorners; // three per examined triangle
    CornerBatch pendingCorners;
    std::int64_t degenerateTriangleCount = 0;
    bool isIndexDataTruncated = false;
    // Counted triangles that were not measured (no positions, index out of range): with any,
    // the topology would describe a mesh other than the one counted, so it is left absent.
    std::int64_t unexaminedTriangleCount = 0;
    bool isCancelled = false;
    std::int64_t trianglesSincePoll = 0;

    void dropTopology()
    {
        includesTopology = false;
        vertexIndices.clear();
        pendingCorners.clear();
        weldedCorners.clear();
        weldedCorners.shrink_to_fit();
        degenerateTriangleCount = 0;
    }

    void addCorner(float x, float y, float z)
    {
        pendingCorners.add(x, y, z);
        if (pendingCorners.isFull())
            weldPendingCorners();
    }

    void weldPendingCorners() { pendingCorners.weldInto(vertexIndices, weldedCorners); }
};

const double overhangCosine = std::cos(MeshInspector::overhangAngleDegrees * std::numbers::pi / 180);

// The node's transform, measured as if a zero scale component were 1 (without changing the node).
SceneMatrix measuredTransform(const SceneNode& node)
{
    const SceneVector3 s = node.scale();
    if (s.x != 0 && s.y != 0 && s.z != 0)
        return node.transform();
    return SceneMatrix::fromTranslationRotationScale(node.position(), node.orientation(), {1, 1, 1});
}

void measureTriangle(Accumulator& acc, const SceneVector3& p0, const SceneVector3& p1, const SceneVector3& p2)
{
    const bool finite = std::isfinite(p0.x) && std::isfinite(p0.y) && std::isfinite(p0.z) && std::isfinite(p1.x)
        && std::isfinite(p1.y) && std::isfinite(p1.z) && std::isfinite(p2.x) && std::isfinite(p2.y) && std::isfinite(p2.z);
    const SceneVector3 c = SceneVector3::cross(p1 - p0, p2 - p0);
    const double l = c.length();
    if (finite) {
        // Non-finite corners (garbage read as floats) never reach the box, areas or volume.
        for (const SceneVector3* p : {&p0, &p1, &p2}) {
            const double v[3] = {p->x, p->y, p->z};
            for (int k = 0; k < 3; ++k) {
                acc.minimum[k] = std::min(acc.minimum[k], v[k]);
                acc.maximum[k] = std::max(acc.maximum[k], v[k]);
            }
        }
        const double area = l / 2;
        acc.surfaceArea += area;
        if (l * l > 0 && c.z / l < -overhangCosine)
            acc.overhangArea += area;
        acc.signedVolume += SceneVector3::dot(p0, SceneVector3::cross(p1, p2)) / 6;
    }
    if (acc.includesTopology) {
        if (!(l > 1e-6 && std::isfinite(l)))
            ++acc.degenerateTriangleCount;
        for (const SceneVector3* p : {&p0, &p1, &p2})
            acc.addCorner(float(p->x), float(p->y), float(p->z)); // measured in single precision: exact
    }
}

void walk(const SceneNode& top, const SceneMatrix& start, Accumulator& acc, const CancellationToken& cancellation)
{
    struct Entry {
        const SceneNode* node;
        int depth;
        SceneMatrix world;
    };
    std::vector<Entry> stack{{&top, 0, start}};
    while (!stack.empty() && !acc.isCancelled) {
        Entry entry = std::move(stack.back());
        stack.pop_back();
        const SceneNode& node = *entry.node;
        if (const auto& geometry = node.geometry()) {
            const auto positions = GeometryBufferReading::vertexPositions(*geometry);
            for (const auto& element : geometry->elements()) {
                if (element.primitiveType != GeometryElement::PrimitiveType::triangles)
                    continue;
                const std::int64_t readable = element.readableTriangleCount().value_or(0);
                if (readable < element.primitiveCount)
                    acc.isIndexDataTruncated = true;
                acc.triangleCount += readable;
                if (acc.includesTopology && acc.triangleCount > MeshInspector::topologyTriangleLimit)
                    acc.dropTopology();
                if (!positions) {
                    acc.unexaminedTriangleCount += readable;
                    continue;
                }
                if (acc.includesTopology)
                    LargeBuffer::reserve(acc.weldedCorners, acc.weldedCorners.size() + std::size_t(3 * readable));
                const std::int64_t vertexCount = positions->size();
                const SceneMatrix& m = entry.world;
                element.forEachTriangle([&](std::uint32_t i0, std::uint32_t i1, std::uint32_t i2) {
                    if (acc.isCancelled)
                        return;
                    if (++acc.trianglesSincePoll == MeshInspector::cancellationPollPeriod) {
                        acc.trianglesSincePoll = 0;
                        if (cancellation.isCancelled()) {
                            acc.isCancelled = true;
                            return;
                        }
                    }
                    if (std::int64_t(i0) >= vertexCount || std::int64_t(i1) >= vertexCount || std::int64_t(i2) >= vertexCount) {
                        ++acc.unexaminedTriangleCount;
                        return;
                    }
                    measureTriangle(acc, GeometryBufferReading::transformInSinglePrecision((*positions)[i0], m),
                                    GeometryBufferReading::transformInSinglePrecision((*positions)[i1], m),
                                    GeometryBufferReading::transformInSinglePrecision((*positions)[i2], m));
                });
                if (acc.includesTopology)
                    acc.weldPendingCorners();
                if (acc.isCancelled)
                    return;
            }
        }
        if (entry.depth >= ModelLoadingLimits::maximumNodeDepth)
            continue;
        const auto& children = node.children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({it->get(), entry.depth + 1, entry.world * measuredTransform(**it)});
    }
}

MeshDimensions dimensionsOf(const Accumulator& acc)
{
    if (acc.triangleCount <= 0 || !std::isfinite(acc.minimum[0]) || !std::isfinite(acc.maximum[0]))
        return {};
    return {acc.maximum[0] - acc.minimum[0], acc.maximum[1] - acc.minimum[1], acc.maximum[2] - acc.minimum[2]};
}

std::optional<MeshTopology> topologyOf(Accumulator& acc)
{
    if (!acc.includesTopology || acc.isIndexDataTruncated || acc.unexaminedTriangleCount > 0)
        return std::nullopt;
    MeshTopology topology;
    topology.uniqueVertexCount = std::int64_t(acc.vertexIndices.size());
    acc.vertexIndices.clear(); // no longer needed: let it go before the edge tables are made
    countEdgeUses(acc.weldedCorners, std::size_t(topology.uniqueVertexCount), topology.boundaryEdgeCount,
                  topology.nonManifoldEdgeCount);
    topology.degenerateTriangleCount = acc.degenerateTriangleCount;
    if (topology.isWatertight())
        topology.hasConsistentOutwardOrientation = acc.signedVolume > 0;
    return topology;
}

void prepareTopology(Accumulator& acc, bool wanted, std::int64_t declared)
{
    acc.includesTopology = wanted;
    if (wanted) {
        acc.vertexIndices.reserveFor(declared);
        acc.pendingCorners.reserve();
    }
}

MeshInspection resultOf(Accumulator& acc)
{
    MeshInspection result;
    result.triangleCount = acc.triangleCount;
    result.dimensions = dimensionsOf(acc);
    result.surfaceAreaMM2 = acc.surfaceArea;
    result.signedVolumeMM3 = acc.signedVolume;
    result.overhangAreaMM2 = acc.overhangArea;
    result.topology = topologyOf(acc);
    return result;
}

} // namespace

namespace MeshInspector {

Result<MeshInspection, CancellationError> inspect(const std::vector<MeshPart>& parts, Options options,
                                                  const CancellationToken& cancellation)
{
    std::int64_t declared = 0;
    for (const auto& part : parts)
        if (part.node)
            declared += SceneLoader::triangleCount(*part.node, 0);
    Accumulator model;
    prepareTopology(model, options.includesTopology && declared <= topologyTriangleLimit, declared);
    for (const auto& part : parts)
        if (part.node)
            walk(*part.node, measuredTransform(*part.node), model, cancellation);
    if (model.isCancelled)
        return fail(CancellationError{});
    MeshInspection result = resultOf(model);
    model = Accumulator{};

    if (parts.size() >= 2) {
        std::int64_t sincePoll = model.trianglesSincePoll;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            Accumulator pass;
            pass.trianglesSincePoll = sincePoll;
            if (parts[i].node)
                walk(*parts[i].node, measuredTransform(*parts[i].node), pass, cancellation);
            if (pass.isCancelled)
                return fail(CancellationError{});
            sincePoll = pass.trianglesSincePoll;
            result.parts.push_back({int(i + 1), parts[i].name, pass.triangleCount, dimensionsOf(pass), std::abs(pass.signedVolume)});
        }
    }
    return result;
}

Result<MeshInspection, CancellationError> inspect(const SceneNode& node, Options options, const CancellationToken& cancellation)
{
    const std::int64_t declared = SceneLoader::triangleCount(node, 0);
    Accumulator acc;
    prepareTopology(acc, options.includesTopology && declared <= topologyTriangleLimit, declared);
    walk(node, SceneMatrix::identity(), acc, cancellation);
    if (acc.isCancelled)
        return fail(CancellationError{});
    MeshInspection result = resultOf(acc);
    if (!(acc.triangleCount > 0 && std::isfinite(acc.minimum[0]) && std::isfinite(acc.maximum[0]))) {
        const SceneBox box = node.boundingBox();
        result.dimensions = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    }
    return result;
}

} // namespace MeshInspector
