/*
 * Casts a world-space ray at a node tree, walking it with an explicit stack that carries each
 * node's world matrix down, so no ancestor is climbed twice. At a node that has a geometry and a
 * matching category, the ray is taken through the inverse matrix and searched in the geometry's
 * cached hierarchy. The best t so far bounds the later searches, so a near hit found early
 * shortens the rest. Calling prepare() first is optional, since closestHit() builds a hierarchy
 * that is not there yet.
 */
#include "SceneGraph/SceneHitTest.h"

#include "SceneGraph/SceneNode.h"
#include "SceneGraph/TriangleBVH.h"

#include <cmath>
#include <vector>

namespace SceneHitTest {

namespace {

// Negative when the transform mirrors: a scale of (-1, 1, 1) gives -1. Mirroring reverses the
// winding of triangles, which decides what counts as a back face.
double determinant3(const SceneMatrix& m)
{
    return SceneVector3::dot(SceneVector3::cross(m.column(0), m.column(1)), m.column(2));
}

} // namespace

std::optional<SceneHitTestResult> closestHit(const SceneNode& root, const SceneRay& worldRay,
                                             const SceneHitTestOptions& options)
{
    SceneRay ray = worldRay;
    if (options.clippingPlane) {
        const auto kept = worldRay.clipped(*options.clippingPlane);
        if (!kept)
            return std::nullopt;
        ray = *kept;
    }
    // The negated comparison refuses a NaN bound as well as an empty range.
    if (!(ray.tMin <= ray.tMax) || !std::isfinite(ray.direction.length()) || !std::isfinite(ray.origin.length()))
        return std::nullopt;

    std::optional<SceneHitTestResult> result;
    double bestT = ray.tMax;
    std::vector<std::pair<const SceneNode*, SceneMatrix>> stack{{&root, root.worldTransform()}};
    while (!stack.empty()) {
        const auto [node, world] = stack.back();
        stack.pop_back();
        // Skipping before the children are pushed drops the whole subtree, whereas the category
        // test further down drops only the node itself.
        if (node->isHidden())
            continue;
        for (const auto& child : node->children())
            stack.push_back({child.get(), world * child->transform()});
        const auto& geometry = node->geometry();
        if (!geometry || (node->categoryBitMask() & options.categoryBitMask) == 0)
            continue;
        const auto inverse = world.inverted();
        if (!inverse)
            continue; // flattened to nothing: it cannot be seen, nor hit

        // t is the same along the ray in world and in node coordinates (the map is affine
        // and the direction is not renormalised), so hits of different nodes compare as is.
        const TriangleBVH::Ray local{inverse->transformPoint(ray.origin), inverse->transformDirection(ray.direction),
                                     ray.tMin, bestT};
        const auto& materials = geometry->materials();
        const std::size_t elementCount = geometry->elements().size();
        std::unique_ptr<bool[]> culls(new bool[elementCount]);
        for (std::size_t e = 0; e < elementCount; ++e)
            culls[e] = options.cullsBackFaces
                && (materials.empty() || !materials[e % materials.size()] || !materials[e % materials.size()]->isDoubleSided);
        const TriangleBVH::Culling culling{{culls.get(), elementCount}, determinant3(world) < 0};

        const auto hit = geometry->triangleBVH().closestHit(*geometry, local, culling);
        // The first hit is taken even at t equal to ray.tMax; later ones must be strictly nearer,
        // so a tie keeps the node visited first.
        if (!hit || (result && !(hit->t < bestT)))
            continue;
        bestT = hit->t;
        result = SceneHitTestResult{std::const_pointer_cast<SceneNode>(node->shared_from_this()), hit->elementIndex,
                                    hit->faceIndex, ray.point(hit->t)};
    }
    return result;
}

void prepare(const SceneNode& root)
{
    // The root needs its own call because forEachDescendant() leaves it out.
    if (root.geometry())
        root.geometry()->triangleBVH();
    root.forEachDescendant([](const SceneNode& node, int) {
        if (node.geometry())
            node.geometry()->triangleBVH();
        return true;
    });
}

} // namespace SceneHitTest
