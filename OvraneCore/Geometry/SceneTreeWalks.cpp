/*
 * Answers three questions about a node tree: how many triangles it declares, whether it has a
 * geometry, and whether it has a triangle with finite corners. Each public function passes a
 * visitor to walk, which applies the depth limit and stops once the visitor returns false. The
 * count visits every node within reach, while the two searches stop at their first match.
 */
#include "Geometry/SceneTreeWalks.h"

#include "Geometry/GeometryBufferReading.h"
#include "Geometry/ModelLoadingLimits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SceneTreeWalks {
namespace {

std::int64_t declaredTriangles(const SceneNode& node)
{
    std::int64_t count = 0;
    if (const auto& geometry = node.geometry()) {
        for (const auto& element : geometry->elements()) {
            if (element.primitiveType != GeometryElement::PrimitiveType::triangles || element.primitiveCount <= 0)
                continue;
            // On overflow the builtin stores the wrapped sum, so it is replaced by the maximum.
            // Counts of zero or less were skipped above, so a saturated count can't come down
            // again.
            if (__builtin_add_overflow(count, element.primitiveCount, &count))
                count = std::numeric_limits<std::int64_t>::max();
        }
    }
    return count;
}

// Calls visit on node and on its descendants down to the depth limit; stops when visit says so.
template <class Visit>
void walk(const SceneNode& node, int depth, Visit&& visit)
{
    // A node at the limit is itself visited, but not its descendants. Starting at depth 250, six
    // more levels are seen.
    if (!visit(node) || depth >= ModelLoadingLimits::maximumNodeDepth)
        return;
    node.forEachDescendant([&](const SceneNode& descendant, int) { return visit(descendant); },
                           ModelLoadingLimits::maximumNodeDepth - depth);
}

// Whether some readable triangle of the geometry has three finite corners. Looked for in runs
// of triangles, so that an ordinary model stops at its first run.
bool hasFiniteTriangle(const SceneGeometry& geometry)
{
    const auto positions = GeometryBufferReading::vertexPositions(geometry);
    if (!positions)
        return false;
    const std::int64_t vertexCount = positions->size();
    auto isFinite = [&](std::uint32_t i) {
        // An index past the last vertex makes its triangle unusable and is never used to read the
        // positions.
        if (std::int64_t(i) >= vertexCount)
            return false;
        const auto p = (*positions)[i];
        return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
    };
    constexpr std::int64_t run = 4096;
    for (const auto& element : geometry.elements()) {
        if (element.primitiveType != GeometryElement::PrimitiveType::triangles)
            continue;
        const std::int64_t readable = element.readableTriangleCount().value_or(0);
        for (std::int64_t first = 0; first < readable; first += run) {
            bool found = false;
            // The callback can't end a run early, so found only skips the remaining tests; the
            // loop leaves between runs. 10,000 triangles are taken as 0 to 4096, 4096 to 8192 and
            // 8192 to 10,000.
            element.forEachTriangle(first, std::min(first + run, readable), [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
                found = found || (isFinite(a) && isFinite(b) && isFinite(c));
            });
            if (found)
                return true;
        }
    }
    return false;
}

} // namespace

std::int64_t triangleCount(const SceneNode& node, int depth)
{
    std::int64_t total = 0;
    walk(node, depth, [&](const SceneNode& n) {
        if (__builtin_add_overflow(total, declaredTriangles(n), &total))
            total = std::numeric_limits<std::int64_t>::max();
        return true;
    });
    return total;
}

bool containsGeometry(const SceneNode& node, int depth)
{
    bool found = false;
    walk(node, depth, [&](const SceneNode& n) {
        // Overwritten at each node, yet the first true ends the walk, so the last value written is
        // the answer.
        found = n.geometry() != nullptr;
        return !found;
    });
    return found;
}

bool containsFiniteTriangle(const SceneNode& node, int depth)
{
    bool found = false;
    walk(node, depth, [&](const SceneNode& n) {
        found = n.geometry() && hasFiniteTriangle(*n.geometry());
        return !found;
    });
    return found;
}

} // namespace SceneTreeWalks
