#include "Geometry/MeshInspector.h"

#include "Geometry/GeometryBufferReading.h"
#include "Geometry/MeshVertexKey.h"
#include "Geometry/ModelLoadingLimits.h"
#include "ModelFiles/SceneLoader.h"

#include <algorithm>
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

    std::int32_t indexOf(const MeshVertexKey& key)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            rehash(std::max<std::size_t>(1024, m_slots.size() * 2));
        std::size_t i = hash(key) & m_mask;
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

    static std::uint64_t hash(const MeshVertexKey& key)
    {
        std::uint64_t h = (std::uint64_t(std::uint32_t(key.x)) << 32 | std::uint32_t(key.y)) * 0x9E3779B97F4A7C15ull;
        h ^= std::uint64_t(std::uint32_t(key.z)) * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 31;
        h *= 0xBF58476D1CE4E5B9ull;
        return h ^ (h >> 29);
    }

    void rehash(std::size_t capacity)
    {
        std::vector<Slot> old = std::move(m_slots);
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

// Sorts packed edge keys (two welded indices below 2^24, so 48 bits) with three 16-bit
// radix passes, then counts equal runs.
void countEdgeUses(std::vector<std::uint64_t>& edges, std::int64_t& boundary, std::int64_t& nonManifold)
{
    std::vector<std::uint64_t> scratch(edges.size());
    std::vector<std::size_t> counts(65536);
    for (int pass = 0; pass < 3; ++pass) {
        const int shift = 16 * pass;
        std::fill(counts.begin(), counts.end(), 0);
        for (const std::uint64_t e : edges)
            ++counts[(e >> shift) & 0xFFFF];
        std::size_t sum = 0;
        for (auto& c : counts) {
            const std::size_t n = c;
            c = sum;
            sum += n;
        }
        for (const std::uint64_t e : edges)
            scratch[counts[(e >> shift) & 0xFFFF]++] = e;
        edges.swap(scratch);
    }
    boundary = 0;
    nonManifold = 0;
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i + 1;
        while (j < edges.size() && edges[j] == edges[i])
            ++j;
        const std::size_t uses = j - i;
        if (uses == 1)
            ++boundary;
        else if (uses >= 3)
            ++nonManifold;
        i = j;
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
    std::vector<std::uint64_t> edgeUses;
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
        edgeUses.clear();
        edgeUses.shrink_to_fit();
        degenerateTriangleCount = 0;
    }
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
        const std::uint32_t i0 = std::uint32_t(acc.vertexIndices.indexOf(MeshVertexKey(p0.x, p0.y, p0.z)));
        const std::uint32_t i1 = std::uint32_t(acc.vertexIndices.indexOf(MeshVertexKey(p1.x, p1.y, p1.z)));
        const std::uint32_t i2 = std::uint32_t(acc.vertexIndices.indexOf(MeshVertexKey(p2.x, p2.y, p2.z)));
        auto edge = [](std::uint32_t a, std::uint32_t b) {
            return a < b ? (std::uint64_t(a) << 24 | b) : (std::uint64_t(b) << 24 | a);
        };
        acc.edgeUses.push_back(edge(i0, i1));
        acc.edgeUses.push_back(edge(i1, i2));
        acc.edgeUses.push_back(edge(i0, i2));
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
                    acc.edgeUses.reserve(acc.edgeUses.size() + std::size_t(3 * readable));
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
    countEdgeUses(acc.edgeUses, topology.boundaryEdgeCount, topology.nonManifoldEdgeCount);
    topology.degenerateTriangleCount = acc.degenerateTriangleCount;
    if (topology.isWatertight())
        topology.hasConsistentOutwardOrientation = acc.signedVolume > 0;
    return topology;
}

void prepareTopology(Accumulator& acc, bool wanted, std::int64_t declared)
{
    acc.includesTopology = wanted;
    if (wanted)
        acc.vertexIndices.reserveFor(declared);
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
