#include "Geometry/MeshInspector.h"

#include "Concurrency/ParallelFor.h"
#include "Geometry/GeometryBufferReading.h"
#include "Geometry/MeshWelder.h"
#include "Geometry/ModelLoadingLimits.h"
#include "Geometry/SceneTreeWalks.h"
#include "Geometry/TopologyTolerance.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

// The measures of a run of consecutive triangles. The sums are in double precision, in the
// triangles' order.
struct Measures {
    double surfaceArea = 0;
    double signedVolume = 0;
    double overhangArea = 0;
    double minimum[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::infinity()};
    double maximum[3] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()};
    std::int64_t degenerateTriangleCount = 0; // counted only when the topology is built
    std::int64_t outOfRangeTriangleCount = 0; // an index beyond the positions: counted, never examined

    // Adds the measures of the triangles that follow these.
    void append(const Measures& next)
    {
        surfaceArea += next.surfaceArea;
        signedVolume += next.signedVolume;
        overhangArea += next.overhangArea;
        for (int k = 0; k < 3; ++k) {
            minimum[k] = std::min(minimum[k], next.minimum[k]);
            maximum[k] = std::max(maximum[k], next.maximum[k]);
        }
        degenerateTriangleCount += next.degenerateTriangleCount;
        outOfRangeTriangleCount += next.outOfRangeTriangleCount;
    }
};

// A triangle element met by a walk, with its positions and world transform.
struct ElementRun {
    const SceneGeometry* geometry;
    const GeometryElement* element;
    VertexPositions positions;
    SceneMatrix world;
    std::int64_t first; // the number of its first triangle among the examined ones of the walk
    std::int64_t count;
};

// What a walk of node trees found: the elements to examine, in the walk's order, and counts.
struct Walk {
    std::vector<ElementRun> runs;
    std::int64_t triangleCount = 0; // the readable triangles of every element met
    std::int64_t examinedTriangleCount = 0; // those that have positions: the runs' triangles
    bool isIndexDataTruncated = false;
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

// Inlined where it is called, so that the measures being summed stay in registers. False when
// a corner is not finite.
template <bool withTopology>
[[gnu::always_inline]] inline bool measureTriangle(Measures& m, MeshWelder::ChunkWriter* corners, double degenerateCrossLength,
                                                   const SceneVector3& p0, const SceneVector3& p1, const SceneVector3& p2)
{
    const bool finite = std::isfinite(p0.x) && std::isfinite(p0.y) && std::isfinite(p0.z) && std::isfinite(p1.x)
        && std::isfinite(p1.y) && std::isfinite(p1.z) && std::isfinite(p2.x) && std::isfinite(p2.y) && std::isfinite(p2.z);
    const SceneVector3 c = SceneVector3::cross(p1 - p0, p2 - p0);
    const double l = c.length();
    if (finite) {
        // Non-finite corners (garbage read as floats) never reach the box, areas or volume.
        // Corner after corner, as a loop over them would, written out.
        m.minimum[0] = std::min(std::min(std::min(m.minimum[0], p0.x), p1.x), p2.x);
        m.minimum[1] = std::min(std::min(std::min(m.minimum[1], p0.y), p1.y), p2.y);
        m.minimum[2] = std::min(std::min(std::min(m.minimum[2], p0.z), p1.z), p2.z);
        m.maximum[0] = std::max(std::max(std::max(m.maximum[0], p0.x), p1.x), p2.x);
        m.maximum[1] = std::max(std::max(std::max(m.maximum[1], p0.y), p1.y), p2.y);
        m.maximum[2] = std::max(std::max(std::max(m.maximum[2], p0.z), p1.z), p2.z);
        const double area = l / 2;
        m.surfaceArea += area;
        if (l * l > 0 && c.z / l < -overhangCosine)
            m.overhangArea += area;
        m.signedVolume += SceneVector3::dot(p0, SceneVector3::cross(p1, p2)) / 6;
    }
    if constexpr (withTopology) {
        if (!(l > degenerateCrossLength && std::isfinite(l)))
            ++m.degenerateTriangleCount;
        // Measured in single precision: exact. Without a welder here, the caller hands the
        // corners over itself.
        if (corners) {
            const float p[9] = {float(p0.x), float(p0.y), float(p0.z), float(p1.x), float(p1.y),
                                float(p1.z), float(p2.x), float(p2.y), float(p2.z)};
            corners->addTriangle(p);
        }
    }
    return finite;
}

bool isIdentityMatrix(const SceneMatrix& w)
{
    const SceneMatrix identity;
    return std::memcmp(w.values.data(), identity.values.data(), sizeof identity.values) == 0;
}

// A position put in place by its element's transform. Under the identity (bit for bit), a finite
// position comes out of the transform as itself plus zero (which only turns -0 into 0): that sum
// is taken without the products.
SceneVector3 placed(const std::array<float, 3>& p, const SceneMatrix& w, bool isIdentity)
{
    if (isIdentity && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))
        return {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f};
    return GeometryBufferReading::transformInSinglePrecision(p, w);
}

// Measures the examined triangles numbered from first up to (not including) last, handing their
// corners to the welder when there is one.
template <bool withTopology>
void measureTriangles(const Walk& walk, std::int64_t first, std::int64_t last, Measures& m, MeshWelder::ChunkWriter* corners,
                      double degenerateCrossLength)
{
    auto run = std::upper_bound(walk.runs.begin(), walk.runs.end(), first,
                                [](std::int64_t t, const ElementRun& r) { return t < r.first; });
    for (--run; run != walk.runs.end() && run->first < last; ++run) {
        const VertexPositions& positions = run->positions;
        const std::int64_t vertexCount = positions.size();
        const SceneMatrix& w = run->world;
        const bool isIdentity = isIdentityMatrix(w);
        const auto place = [&](std::uint32_t i) -> SceneVector3 { return placed(positions[i], w, isIdentity); };
        Measures sums = m; // summed here, in the same order, then handed back
        run->element->forEachTriangle(std::max(first, run->first) - run->first, std::min(last - run->first, run->count),
                                      [&](std::uint32_t i0, std::uint32_t i1, std::uint32_t i2) {
                                          if (std::int64_t(i0) >= vertexCount || std::int64_t(i1) >= vertexCount
                                              || std::int64_t(i2) >= vertexCount) {
                                              ++sums.outOfRangeTriangleCount;
                                              return;
                                          }
                                          measureTriangle<withTopology>(sums, corners, degenerateCrossLength, place(i0),
                                                                        place(i1), place(i2));
                                      });
        m = sums;
    }
}

// Collects the triangle elements of a node tree, depth first, children in order, down to the
// loader's depth limit; start is the top node's world transform.
void walk(const SceneNode& top, const SceneMatrix& start, Walk& result)
{
    struct Entry {
        const SceneNode* node;
        int depth;
        SceneMatrix world;
    };
    std::vector<Entry> stack{{&top, 0, start}};
    while (!stack.empty()) {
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
                    result.isIndexDataTruncated = true;
                result.triangleCount += readable;
                if (!positions || readable == 0)
                    continue;
                result.runs.push_back(
                    {geometry.get(), &element, *positions, entry.world, result.examinedTriangleCount, readable});
                result.examinedTriangleCount += readable;
            }
        }
        if (entry.depth >= ModelLoadingLimits::maximumNodeDepth)
            continue;
        const auto& children = node.children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({it->get(), entry.depth + 1, entry.world * measuredTransform(**it)});
    }
}

// Extends lo and hi by the corners of a box put in place by a transform.
void extendByBox(const SceneBox& box, const SceneMatrix& world, double lo[3], double hi[3])
{
    for (int k = 0; k < 8; ++k) {
        const std::array<float, 3> corner{float(k & 1 ? box.max.x : box.min.x), float(k & 2 ? box.max.y : box.min.y),
                                          float(k & 4 ? box.max.z : box.min.z)};
        const SceneVector3 p = GeometryBufferReading::transformInSinglePrecision(corner, world);
        const double v[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], v[a]);
            hi[a] = std::max(hi[a], v[a]);
        }
    }
}

// The tolerance of the topology for the size of what a walk found: the largest extent of the
// box around its geometries' finite positions, each box's corners put in place by the element's
// transform (known before any triangle is measured, and kept by each geometry once computed).
TopologyTolerance toleranceOf(const Walk& walk)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    double lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
    const SceneGeometry* previous = nullptr;
    const SceneMatrix* previousWorld = nullptr;
    for (const ElementRun& run : walk.runs) {
        if (run.geometry == previous && previousWorld && run.world == *previousWorld)
            continue; // another element of the same geometry in the same place
        previous = run.geometry;
        previousWorld = &run.world;
        if (const auto& box = run.geometry->boundingBox())
            extendByBox(*box, run.world, lo, hi);
    }
    return TopologyTolerance::forExtent(std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}));
}

struct Measured {
    std::int64_t triangleCount = 0;
    Measures measures;
    std::optional<MeshTopology> topology;
};

// Measures what a walk found, chunk by chunk on several threads, and the topology when asked
// (and every counted triangle could be examined). Each chunk's sums start from zero and are
// added in chunk order, so the result does not depend on the number of threads. Cancellation is
// polled at the start of each chunk that holds a multiple of the poll period in the count of
// triangles examined since the call began (pollOffset before this walk): every 65,536
// triangles at most on each thread. None when cancelled.
// Measures n examined triangles (of triangleCount counted), chunk by chunk on several threads,
// with measureChunk(first, last, worker, measures, corners), which gives false when its
// triangles could not be had (failed is then set and none results).
template <class MeasureChunk>
std::optional<Measured> measureInChunks(std::int64_t n, std::int64_t triangleCount, bool withTopology,
                                        const TopologyTolerance& tolerance, std::int64_t pollOffset,
                                        const CancellationToken& cancellation, bool& failed, MeasureChunk&& measureChunk)
{
    const std::int64_t chunk = MeshWelder::chunkTriangleCount;
    const auto chunkCount = std::size_t((n + chunk - 1) / chunk);
    const std::size_t workers = ParallelFor::workerCount(chunkCount);
    std::optional<MeshWelder> welder;
    if (withTopology)
        welder.emplace(n, workers, tolerance.quantum);
    std::vector<Measures> partial(chunkCount);
    std::atomic<bool> cancelled{false}, unread{false};
    ParallelFor::run(chunkCount, workers, [&](std::size_t c, std::size_t worker) {
        if (cancelled.load(std::memory_order_relaxed) || unread.load(std::memory_order_relaxed))
            return;
        const std::int64_t first = std::int64_t(c) * chunk, last = std::min(first + chunk, n);
        constexpr std::int64_t period = MeshInspector::cancellationPollPeriod;
        if ((pollOffset + last) / period > (pollOffset + first) / period && cancellation.isCancelled()) {
            cancelled.store(true, std::memory_order_relaxed);
            return;
        }
        Measures measures; // on this thread's stack: the chunks' results lie side by side
        if (welder) {
            MeshWelder::ChunkWriter corners = welder->writer(c, worker);
            if (!measureChunk(first, last, worker, measures, &corners))
                unread.store(true, std::memory_order_relaxed);
            corners.finish();
        } else if (!measureChunk(first, last, worker, measures, nullptr)) {
            unread.store(true, std::memory_order_relaxed);
        }
        partial[c] = measures;
    });
    failed = unread && !cancelled;
    if (cancelled || unread)
        return std::nullopt;

    Measured result;
    result.triangleCount = triangleCount;
    for (const Measures& m : partial)
        result.measures.append(m);
    partial = {};
    if (welder && result.measures.outOfRangeTriangleCount == 0) {
        const auto counts = welder->count(cancellation, ParallelFor::hardwareWorkerCount());
        if (!counts)
            return std::nullopt;
        MeshTopology topology;
        topology.uniqueVertexCount = counts->uniqueVertexCount;
        topology.boundaryEdgeCount = counts->boundaryEdgeCount;
        topology.nonManifoldEdgeCount = counts->nonManifoldEdgeCount;
        topology.degenerateTriangleCount = result.measures.degenerateTriangleCount;
        if (topology.isWatertight())
            topology.hasConsistentOutwardOrientation = result.measures.signedVolume > 0;
        result.topology = topology;
    }
    return result;
}

// Measures what a walk found, chunk by chunk on several threads, and the topology when asked
// (and every counted triangle could be examined). Each chunk's sums start from zero and are
// added in chunk order, so the result does not depend on the number of threads. Cancellation is
// polled at the start of each chunk that holds a multiple of the poll period in the count of
// triangles examined since the call began (pollOffset before this walk): every 65,536
// triangles at most on each thread. None when cancelled.
std::optional<Measured> measure(const Walk& walk, bool withTopology, std::int64_t pollOffset, const CancellationToken& cancellation)
{
    withTopology = withTopology && walk.triangleCount <= MeshInspector::topologyTriangleLimit && !walk.isIndexDataTruncated
        && walk.examinedTriangleCount == walk.triangleCount;
    const TopologyTolerance tolerance = withTopology ? toleranceOf(walk) : TopologyTolerance{};
    bool failed = false;
    return measureInChunks(walk.examinedTriangleCount, walk.triangleCount, withTopology, tolerance, pollOffset, cancellation,
                           failed,
                           [&](std::int64_t first, std::int64_t last, std::size_t, Measures& m, MeshWelder::ChunkWriter* corners) {
                               if (corners)
                                   measureTriangles<true>(walk, first, last, m, corners, tolerance.degenerateCrossLength);
                               else
                                   measureTriangles<false>(walk, first, last, m, nullptr, tolerance.degenerateCrossLength);
                               return true;
                           });
}

bool hasFiniteBox(const Measured& m)
{
    return m.triangleCount > 0 && std::isfinite(m.measures.minimum[0]) && std::isfinite(m.measures.maximum[0]);
}

MeshDimensions dimensionsOf(const Measured& m)
{
    if (!hasFiniteBox(m))
        return {};
    const Measures& s = m.measures;
    return {s.maximum[0] - s.minimum[0], s.maximum[1] - s.minimum[1], s.maximum[2] - s.minimum[2]};
}

MeshInspection resultOf(const Measured& m)
{
    MeshInspection result;
    result.triangleCount = m.triangleCount;
    result.dimensions = dimensionsOf(m);
    result.surfaceAreaMM2 = m.measures.surfaceArea;
    result.signedVolumeMM3 = m.measures.signedVolume;
    result.overhangAreaMM2 = m.measures.overhangArea;
    result.topology = m.topology;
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
            declared += SceneTreeWalks::triangleCount(*part.node, 0);
    Walk model;
    for (const auto& part : parts)
        if (part.node)
            walk(*part.node, measuredTransform(*part.node), model);
    const auto measured = measure(model, options.includesTopology && declared <= topologyTriangleLimit, 0, cancellation);
    if (!measured)
        return fail(CancellationError{});
    MeshInspection result = resultOf(*measured);

    if (parts.size() >= 2) {
        std::int64_t pollOffset = model.examinedTriangleCount;
        model = Walk{};
        for (std::size_t i = 0; i < parts.size(); ++i) {
            Walk pass;
            if (parts[i].node)
                walk(*parts[i].node, measuredTransform(*parts[i].node), pass);
            const auto part = measure(pass, false, pollOffset, cancellation);
            if (!part)
                return fail(CancellationError{});
            pollOffset += pass.examinedTriangleCount;
            result.parts.push_back({int(i + 1), parts[i].name, part->triangleCount, dimensionsOf(*part),
                                    std::abs(part->measures.signedVolume)});
        }
    }
    return result;
}

Result<MeshInspection, CancellationError> inspect(const SceneNode& node, Options options, const CancellationToken& cancellation)
{
    Walk walked;
    walk(node, SceneMatrix::identity(), walked);
    const bool topologyWanted = options.includesTopology && SceneTreeWalks::triangleCount(node, 0) <= topologyTriangleLimit;
    const auto measured = measure(walked, topologyWanted, 0, cancellation);
    if (!measured)
        return fail(CancellationError{});
    MeshInspection result = resultOf(*measured);
    if (!hasFiniteBox(*measured)) {
        const SceneBox box = node.boundingBox();
        result.dimensions = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    }
    return result;
}

Result<std::optional<MeshInspection>, CancellationError> inspectRead(std::int64_t triangleCount, const TriangleRead& read,
                                                                    const CancellationToken& cancellation)
{
    if (triangleCount <= 0 || triangleCount > topologyTriangleLimit)
        return std::optional<MeshInspection>{};
    // The corners are welded at the ordinary tolerance as they are read. When every corner is
    // finite, the box of the measures is that of a node's geometry (its finite positions), from
    // which the node's tolerance would come: a box too small for the ordinary tolerance, or a
    // corner that is not finite, sends the caller to the node.
    const TopologyTolerance tolerance;
    bool failed = false;
    const auto measured = measureInChunks(
        triangleCount, triangleCount, true, tolerance, 0, cancellation, failed,
        [&](std::int64_t first, std::int64_t last, std::size_t worker, Measures& m, MeshWelder::ChunkWriter* corners) {
            bool allFinite = true;
            const bool wasRead = read(first, last, worker, [&](const std::byte* triangles, std::size_t count, std::size_t stride) {
                Measures sums = m; // summed here, in the same order, then handed back
                std::size_t t = 0;
                while (t < count && allFinite) {
                    float p[9];
                    std::memcpy(p, triangles + t * stride, sizeof p);
                    // Finite positions under the identity, as placed() puts them; a triangle
                    // with a corner not finite stops the reading.
                    allFinite = measureTriangle<true>(sums, nullptr, tolerance.degenerateCrossLength,
                                                      {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f}, {p[3] + 0.0f, p[4] + 0.0f, p[5] + 0.0f},
                                                      {p[6] + 0.0f, p[7] + 0.0f, p[8] + 0.0f});
                    ++t;
                }
                m = sums;
                // The same triangles to the welder in a loop of its own (the block is still in
                // cache): each loop keeps its own values in registers.
                corners->addTriangles(triangles, t, stride);
            });
            return wasRead && allFinite;
        });
    if (failed)
        return std::optional<MeshInspection>{};
    if (!measured)
        return fail(CancellationError{});
    const Measures& box = measured->measures;
    const TopologyTolerance needed = TopologyTolerance::forExtent(
        std::max({box.maximum[0] - box.minimum[0], box.maximum[1] - box.minimum[1], box.maximum[2] - box.minimum[2]}));
    if (needed.quantum != tolerance.quantum || needed.degenerateCrossLength != tolerance.degenerateCrossLength)
        return std::optional<MeshInspection>{};
    return std::optional<MeshInspection>(resultOf(*measured));
}

} // namespace MeshInspector
