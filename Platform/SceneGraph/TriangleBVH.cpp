#include "SceneGraph/TriangleBVH.h"

#include "SceneGraph/SceneGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr int binCount = 16;
constexpr std::uint32_t maxLeafSize = 8;
// Past this depth a node is split at its median triangle, which halves it whatever the
// shape of the input: the depth stays below maxDepth and traversal needs no growing stack.
constexpr int sahDepthLimit = 40;
constexpr int maxDepth = 128;
constexpr float infinity = std::numeric_limits<float>::infinity();

struct Box {
    float lower[3] = {infinity, infinity, infinity};
    float upper[3] = {-infinity, -infinity, -infinity};

    void grow(const float lo[3], const float hi[3])
    {
        for (int k = 0; k < 3; ++k) {
            lower[k] = std::min(lower[k], lo[k]);
            upper[k] = std::max(upper[k], hi[k]);
        }
    }
    void grow(const Box& other) { grow(other.lower, other.upper); }
    void growPoint(const float p[3]) { grow(p, p); }
    float halfArea() const
    {
        const float dx = upper[0] - lower[0], dy = upper[1] - lower[1], dz = upper[2] - lower[2];
        return (dx < 0) ? 0 : dx * dy + dy * dz + dz * dx;
    }
};

// One triangle while building: its box, and its number.
struct Primitive {
    float lower[3];
    float upper[3];
    std::uint32_t number;

    // Twice the box centre (the halving cancels out of every comparison).
    float centre(int axis) const { return lower[axis] + upper[axis]; }
};

struct Task {
    std::uint32_t node;
    std::uint32_t begin;
    std::uint32_t end;
    int depth;
    Box centres; // box of the doubled centres
};

struct Bin {
    Box bounds;
    Box centres;
    std::uint32_t count = 0;
};

struct Corners {
    SceneVector3 p[3];
};

// Element and face of a triangle number.
std::pair<int, std::int64_t> locate(const std::vector<std::int64_t>& starts, std::int64_t number)
{
    const auto it = std::upper_bound(starts.begin(), starts.end(), number);
    const auto element = int(it - starts.begin()) - 1;
    return {element, number - starts[std::size_t(element)]};
}

void readCorners(const GeometrySource& source, const GeometryElement& element, std::int64_t face, Corners& c)
{
    for (int k = 0; k < 3; ++k) {
        const auto p = source.position(element.index(3 * face + k));
        c.p[k] = {p[0], p[1], p[2]};
    }
}

// Möller–Trumbore in double precision: the distance t at which the ray meets the triangle
// (edges included), or NaN when it misses it or meets a back face that is culled.
double intersect(const Corners& c, const TriangleBVH::Ray& ray, bool cullBack, bool mirrored)
{
    constexpr double miss = std::numeric_limits<double>::quiet_NaN();
    const SceneVector3 e1 = c.p[1] - c.p[0];
    const SceneVector3 e2 = c.p[2] - c.p[0];
    const SceneVector3 pvec = SceneVector3::cross(ray.direction, e2);
    const double det = SceneVector3::dot(e1, pvec);
    if (det == 0 || !std::isfinite(det))
        return miss;
    // det > 0 when the ray meets the counter-clockwise side (the front).
    if (cullBack && ((det < 0) != mirrored))
        return miss;
    const double inverse = 1.0 / det;
    const SceneVector3 tvec = ray.origin - c.p[0];
    const double u = SceneVector3::dot(tvec, pvec) * inverse;
    if (!(u >= 0 && u <= 1))
        return miss;
    const SceneVector3 qvec = SceneVector3::cross(tvec, e1);
    const double v = SceneVector3::dot(ray.direction, qvec) * inverse;
    if (!(v >= 0 && u + v <= 1))
        return miss;
    return SceneVector3::dot(e2, qvec) * inverse;
}

// The nearest hit so far. Among hits at the same distance (a ray through a shared edge) the
// lowest triangle number wins, so that every search order gives the same answer.
struct Nearest {
    double tMin;
    double tMax;
    double t = std::numeric_limits<double>::infinity();
    std::int64_t number = -1;

    void offer(double candidate, std::int64_t n)
    {
        if (!(candidate >= tMin && candidate <= tMax))
            return;
        if (number < 0 || candidate < t || (candidate == t && n < number)) {
            t = candidate;
            number = n;
        }
    }
    double limit() const { return number < 0 ? tMax : t; }
};

bool culls(const TriangleBVH::Culling& culling, int element)
{
    return std::size_t(element) < culling.cullsBackFaces.size() && culling.cullsBackFaces[std::size_t(element)];
}

// Calls body(number, elementIndex, face, corners) for every triangle that can be read whole:
// indices inside the positions, every corner finite.
template <class Body>
void forEachUsableTriangle(const SceneGeometry& geometry, Body&& body)
{
    const GeometrySource* source = geometry.vertexSource();
    const std::int64_t positionCount = source ? source->readablePositionCount().value_or(0) : 0;
    std::int64_t number = 0;
    const auto& elements = geometry.elements();
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const auto& element = elements[e];
        std::int64_t face = 0;
        element.forEachTriangle([&](std::uint32_t i0, std::uint32_t i1, std::uint32_t i2) {
            const std::int64_t current = number++;
            const std::int64_t f = face++;
            if (std::int64_t(i0) >= positionCount || std::int64_t(i1) >= positionCount
                || std::int64_t(i2) >= positionCount)
                return;
            std::array<float, 3> p[3] = {source->position(i0), source->position(i1), source->position(i2)};
            for (const auto& corner : p)
                for (float v : corner)
                    if (!std::isfinite(v))
                        return;
            body(current, int(e), f, p);
        });
    }
}

std::optional<TriangleBVH::Hit> hitOf(const std::vector<std::int64_t>& starts, const Nearest& nearest)
{
    if (nearest.number < 0)
        return std::nullopt;
    const auto [element, face] = locate(starts, nearest.number);
    return TriangleBVH::Hit{nearest.t, element, int(face)};
}

std::vector<std::int64_t> elementStarts(const SceneGeometry& geometry)
{
    std::vector<std::int64_t> starts;
    std::int64_t total = 0;
    for (const auto& element : geometry.elements()) {
        starts.push_back(total);
        total += element.readableTriangleCount().value_or(0);
    }
    starts.push_back(total);
    return starts;
}

} // namespace

std::shared_ptr<const TriangleBVH> TriangleBVH::build(const SceneGeometry& geometry)
{
    auto bvh = std::make_shared<TriangleBVH>();
    bvh->m_elementStart = elementStarts(geometry);
    // Triangle numbers are 32-bit: a geometry beyond that (far past every loading limit) is
    // searched only in its first four thousand million triangles.
    const std::int64_t total = std::min<std::int64_t>(bvh->m_elementStart.back(), std::numeric_limits<std::uint32_t>::max());

    std::vector<Primitive> primitives;
    primitives.reserve(std::size_t(total));
    Box rootBounds, rootCentres;
    forEachUsableTriangle(geometry, [&](std::int64_t number, int, std::int64_t, const std::array<float, 3> p[3]) {
        if (number >= total)
            return;
        Primitive prim;
        for (int k = 0; k < 3; ++k) {
            prim.lower[k] = std::min({p[0][k], p[1][k], p[2][k]});
            prim.upper[k] = std::max({p[0][k], p[1][k], p[2][k]});
        }
        prim.number = std::uint32_t(number);
        rootBounds.grow(prim.lower, prim.upper);
        const float c[3] = {prim.centre(0), prim.centre(1), prim.centre(2)};
        rootCentres.growPoint(c);
        primitives.push_back(prim);
    });
    if (primitives.empty())
        return bvh;

    auto& nodes = bvh->m_nodes;
    nodes.reserve(primitives.size() / 2 + 1);
    auto makeNode = [&nodes](const Box& bounds) {
        Node n{};
        std::copy(bounds.lower, bounds.lower + 3, n.lower);
        std::copy(bounds.upper, bounds.upper + 3, n.upper);
        nodes.push_back(n);
        return std::uint32_t(nodes.size() - 1);
    };
    auto boundsOf = [&primitives](std::uint32_t begin, std::uint32_t end, Box& bounds, Box& centres) {
        for (std::uint32_t i = begin; i < end; ++i) {
            const Primitive& p = primitives[i];
            bounds.grow(p.lower, p.upper);
            const float c[3] = {p.centre(0), p.centre(1), p.centre(2)};
            centres.growPoint(c);
        }
    };

    std::vector<Task> stack;
    stack.push_back({makeNode(rootBounds), 0, std::uint32_t(primitives.size()), 0, rootCentres});
    while (!stack.empty()) {
        const Task task = stack.back();
        stack.pop_back();
        const std::uint32_t count = task.end - task.begin;
        auto makeLeaf = [&] {
            nodes[task.node].first = task.begin;
            nodes[task.node].count = count;
        };
        if (count <= 2) {
            makeLeaf();
            continue;
        }

        // Binned surface area heuristic over all three axes in one pass.
        int bestAxis = -1;
        int bestSplit = 0;
        float bestCost = infinity;
        Bin bins[3][binCount];
        float scale[3];
        for (int a = 0; a < 3; ++a) {
            const float extent = task.centres.upper[a] - task.centres.lower[a];
            scale[a] = extent > 0 ? float(binCount) * (1 - 1e-6f) / extent : 0;
        }
        auto binOf = [&](const Primitive& p, int a) {
            const int b = int((p.centre(a) - task.centres.lower[a]) * scale[a]);
            return std::clamp(b, 0, binCount - 1);
        };
        const bool splittable = scale[0] > 0 || scale[1] > 0 || scale[2] > 0;
        if (task.depth < sahDepthLimit && splittable) {
            for (std::uint32_t i = task.begin; i < task.end; ++i) {
                const Primitive& p = primitives[i];
                const float c[3] = {p.centre(0), p.centre(1), p.centre(2)};
                for (int a = 0; a < 3; ++a) {
                    if (scale[a] == 0)
                        continue;
                    Bin& bin = bins[a][binOf(p, a)];
                    bin.bounds.grow(p.lower, p.upper);
                    bin.centres.growPoint(c);
                    ++bin.count;
                }
            }
            for (int a = 0; a < 3; ++a) {
                if (scale[a] == 0)
                    continue;
                float rightArea[binCount];
                std::uint32_t rightCount[binCount];
                Box right;
                std::uint32_t n = 0;
                for (int b = binCount - 1; b > 0; --b) {
                    right.grow(bins[a][b].bounds);
                    n += bins[a][b].count;
                    rightArea[b] = right.halfArea();
                    rightCount[b] = n;
                }
                Box left;
                n = 0;
                for (int b = 0; b < binCount - 1; ++b) {
                    left.grow(bins[a][b].bounds);
                    n += bins[a][b].count;
                    if (n == 0 || rightCount[b + 1] == 0)
                        continue;
                    const float cost = left.halfArea() * float(n) + rightArea[b + 1] * float(rightCount[b + 1]);
                    if (cost < bestCost) {
                        bestCost = cost;
                        bestAxis = a;
                        bestSplit = b;
                    }
                }
            }
        }

        const float nodeArea = Box{{nodes[task.node].lower[0], nodes[task.node].lower[1], nodes[task.node].lower[2]},
                                   {nodes[task.node].upper[0], nodes[task.node].upper[1], nodes[task.node].upper[2]}}
                                   .halfArea();
        // Splitting pays when one step down plus the expected triangle tests costs less than
        // testing every triangle here (a traversal step counted like one triangle test).
        const bool splitPays = bestAxis >= 0 && nodeArea + bestCost < float(count) * nodeArea;
        if (count <= maxLeafSize && !splitPays) {
            makeLeaf();
            continue;
        }

        std::uint32_t middle;
        Box leftBounds, leftCentres, rightBounds, rightCentres;
        if (bestAxis >= 0) {
            const auto* chosen = bins[bestAxis];
            for (int b = 0; b < binCount; ++b) {
                (b <= bestSplit ? leftBounds : rightBounds).grow(chosen[b].bounds);
                (b <= bestSplit ? leftCentres : rightCentres).grow(chosen[b].centres);
            }
            const auto* it = std::partition(primitives.data() + task.begin, primitives.data() + task.end,
                                            [&](const Primitive& p) { return binOf(p, bestAxis) <= bestSplit; });
            middle = std::uint32_t(it - primitives.data());
        } else {
            // Deep or with coincident centres: halve at the median along the widest extent.
            int axis = 0;
            for (int a = 1; a < 3; ++a)
                if (task.centres.upper[a] - task.centres.lower[a] > task.centres.upper[axis] - task.centres.lower[axis])
                    axis = a;
            middle = task.begin + count / 2;
            std::nth_element(primitives.begin() + task.begin, primitives.begin() + middle, primitives.begin() + task.end,
                             [axis](const Primitive& x, const Primitive& y) { return x.centre(axis) < y.centre(axis); });
            boundsOf(task.begin, middle, leftBounds, leftCentres);
            boundsOf(middle, task.end, rightBounds, rightCentres);
        }

        const std::uint32_t left = makeNode(leftBounds);
        makeNode(rightBounds);
        nodes[task.node].first = left;
        nodes[task.node].count = 0;
        stack.push_back({left + 1, middle, task.end, task.depth + 1, rightCentres});
        stack.push_back({left, task.begin, middle, task.depth + 1, leftCentres});
    }

    bvh->m_triangles.resize(primitives.size());
    for (std::size_t i = 0; i < primitives.size(); ++i)
        bvh->m_triangles[i] = primitives[i].number;
    return bvh;
}

std::optional<TriangleBVH::Hit> TriangleBVH::closestHit(const SceneGeometry& geometry, const Ray& ray,
                                                        const Culling& culling) const
{
    const GeometrySource* source = geometry.vertexSource();
    if (m_nodes.empty() || !source || !(ray.tMin <= ray.tMax))
        return std::nullopt;
    const auto& elements = geometry.elements();

    const float origin[3] = {float(ray.origin.x), float(ray.origin.y), float(ray.origin.z)};
    const float inverse[3] = {float(1.0 / ray.direction.x), float(1.0 / ray.direction.y), float(1.0 / ray.direction.z)};
    // Widens each exit distance a little, so that rounding in single precision never loses a
    // box that the ray grazes (the triangle tests themselves are exact enough in double).
    constexpr float widen = 1 + 4 * std::numeric_limits<float>::epsilon();
    auto entry = [&](const Node& n, float limit) {
        float near = float(ray.tMin), far = limit;
        for (int k = 0; k < 3; ++k) {
            float t0 = (n.lower[k] - origin[k]) * inverse[k];
            float t1 = (n.upper[k] - origin[k]) * inverse[k];
            if (t0 > t1)
                std::swap(t0, t1);
            // A NaN (a zero direction component with the origin on the slab's face) keeps
            // the bounds as they are: the ray runs inside that slab.
            near = t0 > near ? t0 : near;
            far = t1 * widen < far ? t1 * widen : far;
        }
        return near <= far ? near : infinity;
    };

    Nearest nearest{ray.tMin, ray.tMax};
    struct Entry {
        std::uint32_t node;
        float t;
    };
    Entry stack[maxDepth + 2];
    int top = 0;
    const float rootEntry = entry(m_nodes[0], float(ray.tMax) * widen);
    if (rootEntry == infinity)
        return std::nullopt;
    stack[top++] = {0, rootEntry};
    Corners corners;
    while (top > 0) {
        const Entry current = stack[--top];
        const float limit = float(nearest.limit()) * widen;
        if (current.t > limit)
            continue;
        const Node& node = m_nodes[current.node];
        if (node.count > 0) {
            for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
                const std::uint32_t number = m_triangles[i];
                const auto [e, face] = locate(m_elementStart, number);
                readCorners(*source, elements[std::size_t(e)], face, corners);
                nearest.offer(intersect(corners, ray, culls(culling, e), culling.mirrored), number);
            }
            continue;
        }
        const float tLeft = entry(m_nodes[node.first], limit);
        const float tRight = entry(m_nodes[node.first + 1], limit);
        // Nearer child on top of the stack, so that its hits shorten the search of the other.
        const Entry left{node.first, tLeft}, right{node.first + 1, tRight};
        const Entry& nearer = tLeft <= tRight ? left : right;
        const Entry& farther = tLeft <= tRight ? right : left;
        if (farther.t != infinity)
            stack[top++] = farther;
        if (nearer.t != infinity)
            stack[top++] = nearer;
    }
    return hitOf(m_elementStart, nearest);
}

std::optional<TriangleBVH::Hit> TriangleBVH::closestHitTestingEveryTriangle(const SceneGeometry& geometry,
                                                                            const Ray& ray, const Culling& culling)
{
    if (!(ray.tMin <= ray.tMax))
        return std::nullopt;
    Nearest nearest{ray.tMin, ray.tMax};
    Corners corners;
    forEachUsableTriangle(geometry, [&](std::int64_t number, int e, std::int64_t, const std::array<float, 3> p[3]) {
        for (int k = 0; k < 3; ++k)
            corners.p[k] = {p[k][0], p[k][1], p[k][2]};
        nearest.offer(intersect(corners, ray, culls(culling, e), culling.mirrored), number);
    });
    return hitOf(elementStarts(geometry), nearest);
}

const TriangleBVH& SceneGeometry::triangleBVH() const
{
    std::call_once(m_bvhOnce, [this] { m_bvh = TriangleBVH::build(*this); });
    return *m_bvh;
}
