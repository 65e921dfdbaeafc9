#include "Geometry/SceneTreeWalks.h"

#include "Geometry/ModelLoadingLimits.h"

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
    if (!visit(node) || depth >= ModelLoadingLimits::maximumNodeDepth)
        return;
    node.forEachDescendant([&](const SceneNode& descendant, int) { return visit(descendant); },
                           ModelLoadingLimits::maximumNodeDepth - depth);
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
        found = n.geometry() != nullptr;
        return !found;
    });
    return found;
}

} // namespace SceneTreeWalks
