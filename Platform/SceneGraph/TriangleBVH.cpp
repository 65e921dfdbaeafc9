#include "SceneGraph/TriangleBVH.h"

#include "SceneGraph/SceneGeometry.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr std::uint32_t maxLeafSize = 8;
// Each split either consumes one of the 30 code bits or halves a range of equal codes, so no
// path is longer than 30 + 32 nodes and traversal needs no growing stack.
constexpr int maxDepth = 64;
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
};

// The ten low bits of v spread to every third bit (bit i to bit 3i).
std::uint32_t spreadBits(std::uint32_t v)
{
    v &= 0x3ff;
    v = (v | (v << 16)) & 0x030000ff;
    v = (v | (v << 8)) & 0x0300f00f;
    v = (v | (v << 4)) & 0x030c30c3;
    v = (v | (v << 2)) & 0x09249249;
    return v;
}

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

    // 1. Every usable triangle ordered along a Morton curve through the geometry's box: its
    //    key is the 30-bit code of its centre above its number; a radix sort on the code
    //    keeps equal codes in number order. (Centres lie within the box of the positions.)
    const auto& positionBox = geometry.boundingBox();
    if (!positionBox || total == 0)
        return bvh;
    float origin[3], scale[3];
    for (int k = 0; k < 3; ++k) {
        const double lower = k == 0 ? positionBox->min.x : k == 1 ? positionBox->min.y : positionBox->min.z;
        const double upper = k == 0 ? positionBox->max.x : k == 1 ? positionBox->max.y : positionBox->max.z;
        origin[k] = float(lower);
        scale[k] = upper > lower ? float(1023.0 / (upper - lower)) : 0.0f;
    }
    // Not zeroed: every entry used is written before it is read.
    auto keys = std::make_unique_for_overwrite<std::uint64_t[]>(std::size_t(total));
    std::size_t count = 0;
    forEachUsableTriangle(geometry, [&](std::int64_t number, int, std::int64_t, const std::array<float, 3> p[3]) {
        if (number >= total)
            return;
        std::uint32_t code = 0;
        for (int k = 0; k < 3; ++k) {
            const float centre = (p[0][k] + p[1][k] + p[2][k]) * (1.0f / 3);
            const float cell = (centre - origin[k]) * scale[k]; // NaN or out of range: clamped
            code |= spreadBits(cell > 0 ? std::uint32_t(std::min(cell, 1023.0f)) : 0) << (2 - k);
        }
        keys[count++] = (std::uint64_t(code) << 32) | std::uint64_t(number);
    });
    if (count == 0)
        return bvh;
    {
        auto scratch = std::make_unique_for_overwrite<std::uint64_t[]>(count);
        // Three passes of ten bits over the code (bits 32 to 61).
        constexpr int radix = 1024;
        std::vector<std::size_t> histogram(radix + 1);
        for (int shift = 32; shift < 62; shift += 10) {
            std::fill(histogram.begin(), histogram.end(), 0);
            for (std::size_t i = 0; i < count; ++i)
                ++histogram[((keys[i] >> shift) & (radix - 1)) + 1];
            for (int d = 0; d < radix; ++d)
                histogram[std::size_t(d) + 1] += histogram[std::size_t(d)];
            for (std::size_t i = 0; i < count; ++i)
                scratch[histogram[(keys[i] >> shift) & (radix - 1)]++] = keys[i];
            std::swap(keys, scratch);
        }
    }

    // 2. Split each range at the highest bit in which its first and last codes differ (at
    //    its middle when they are equal), from the top down; nodes are stored parent first.
    auto& nodes = bvh->m_nodes;
    nodes.reserve(count / 2 + 1); // leaves hold up to eight triangles, most more than two
    nodes.push_back(Node{});
    struct Task {
        std::uint32_t node;
        std::uint32_t begin;
        std::uint32_t end;
    };
    std::vector<Task> stack{{0, 0, std::uint32_t(count)}};
    while (!stack.empty()) {
        const Task task = stack.back();
        stack.pop_back();
        const std::uint32_t n = task.end - task.begin;
        if (n <= maxLeafSize) {
            nodes[task.node].first = task.begin;
            nodes[task.node].count = n;
            continue;
        }
        const auto codeOf = [&keys](std::uint32_t i) { return std::uint32_t(keys[i] >> 32); };
        const std::uint64_t* sorted = keys.get();
        const std::uint32_t first = codeOf(task.begin), last = codeOf(task.end - 1);
        std::uint32_t middle = task.begin + n / 2;
        if (first != last) {
            const std::uint32_t bit = std::uint32_t(1) << (31 - std::countl_zero(first ^ last));
            middle = std::uint32_t(std::partition_point(sorted + task.begin, sorted + task.end,
                                                        [bit](std::uint64_t key) { return ((key >> 32) & bit) == 0; })
                                   - sorted);
        }
        const auto left = std::uint32_t(nodes.size());
        nodes.push_back(Node{});
        nodes.push_back(Node{});
        nodes[task.node].first = left;
        nodes[task.node].count = 0;
        stack.push_back({left + 1, middle, task.end});
        stack.push_back({left, task.begin, middle});
    }

    // 3. Boxes from the bottom up: children always come after their parent.
    const GeometrySource& source = *geometry.vertexSource();
    const auto& elements = geometry.elements();
    for (std::size_t i = nodes.size(); i-- > 0;) {
        Node& node = nodes[i];
        Box box;
        if (node.count > 0) {
            for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
                const auto [e, face] = locate(bvh->m_elementStart, std::int64_t(keys[k] & 0xffffffffu));
                const GeometryElement& element = elements[std::size_t(e)];
                for (int corner = 0; corner < 3; ++corner) {
                    const auto p = source.position(element.index(3 * face + corner));
                    box.growPoint(p.data());
                }
            }
        } else {
            for (const Node* child : {&nodes[node.first], &nodes[node.first + 1]})
                box.grow(child->lower, child->upper);
        }
        std::copy(box.lower, box.lower + 3, node.lower);
        std::copy(box.upper, box.upper + 3, node.upper);
    }

    bvh->m_triangles.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        bvh->m_triangles[i] = std::uint32_t(keys[i]);
    return bvh;
}

std::optional<TriangleBVH::Hit> TriangleBVH::closestHit(const SceneGeometry& geometry, const Ray& ray,
                                                        const Culling& culling) const
{
    const GeometrySource* source = geometry.vertexSource();
    if (m_nodes.empty() || !source || !(ray.tMin <= ray.tMax))
        return std::nullopt;
    const auto& elements = geometry.elements();

    // Box tests in double precision, like the triangle tests: a click far from the origin
    // must not slip past a thin box through rounding.
    constexpr double none = std::numeric_limits<double>::infinity();
    const double origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const double inverse[3] = {1.0 / ray.direction.x, 1.0 / ray.direction.y, 1.0 / ray.direction.z};
    // Widens each exit distance a little, so that rounding never loses a box that the ray
    // grazes.
    constexpr double widen = 1 + 8 * std::numeric_limits<double>::epsilon();
    auto entry = [&](const Node& n, double limit) {
        double near = ray.tMin, far = limit;
        for (int k = 0; k < 3; ++k) {
            double t0 = (double(n.lower[k]) - origin[k]) * inverse[k];
            double t1 = (double(n.upper[k]) - origin[k]) * inverse[k];
            if (t0 > t1)
                std::swap(t0, t1);
            // A NaN (a zero direction component with the origin on the slab's face) keeps
            // the bounds as they are: the ray runs inside that slab.
            near = t0 > near ? t0 : near;
            far = t1 * widen < far ? t1 * widen : far;
        }
        return near <= far ? near : none;
    };

    Nearest nearest{ray.tMin, ray.tMax};
    struct Entry {
        std::uint32_t node;
        double t;
    };
    Entry stack[maxDepth + 2];
    int top = 0;
    const double rootEntry = entry(m_nodes[0], ray.tMax * widen);
    if (rootEntry == none)
        return std::nullopt;
    stack[top++] = {0, rootEntry};
    Corners corners;
    while (top > 0) {
        const Entry current = stack[--top];
        const double limit = nearest.limit() * widen;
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
        const double tLeft = entry(m_nodes[node.first], limit);
        const double tRight = entry(m_nodes[node.first + 1], limit);
        // Nearer child on top of the stack, so that its hits shorten the search of the other.
        const Entry left{node.first, tLeft}, right{node.first + 1, tRight};
        const Entry& nearer = tLeft <= tRight ? left : right;
        const Entry& farther = tLeft <= tRight ? right : left;
        if (farther.t != none)
            stack[top++] = farther;
        if (nearer.t != none)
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
    std::call_once(m_derived->bvhOnce, [this] { m_derived->bvh = TriangleBVH::build(*this); });
    return *m_derived->bvh;
}
