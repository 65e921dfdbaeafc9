/*
 * Turns a ray into a measurement point in two stages. pick() finds the closest triangle hit, and
 * snappedPoint() reads that triangle's corners in world space and keeps the candidate nearest to
 * the hit. One clipping plane serves both stages, so the hit test and the snapping agree on what
 * has been cut away.
 */
#include "Preview/MeshPicking.h"

#include "Geometry/GeometryBufferReading.h"

#include "SceneGraph/SceneHitTest.h"
#include "SceneGraph/SceneNode.h"

#include <cmath>

namespace MeshPicking {

namespace {

// The part [lower, upper] of the segment a + t·(b − a), t in [0, 1], on the kept side of the
// plane; false when none of it is kept.
bool keptPart(const ScenePlane& plane, SceneVector3 a, SceneVector3 b, double& lower, double& upper)
{
    const double sa = plane.side(a);
    const double sb = plane.side(b);
    lower = 0;
    upper = 1;
    if (sa >= 0 && sb >= 0)
        return true;
    // Negated comparisons count a NaN side as removed.
    if (!(sa >= 0) && !(sb >= 0))
        return false;
    // The signs differ here, so the divisor is not zero. With sa = 3 and sb = −1 the crossing is
    // 0.75, and the kept part is [0, 0.75].
    const double crossing = sa / (sa - sb); // where the side changes sign
    if (sa >= 0)
        upper = crossing;
    else
        lower = crossing;
    // A NaN crossing fails this comparison, which drops the edge.
    return lower <= upper;
}

} // namespace

SceneVector3 closestPointOnSegment(SceneVector3 h, SceneVector3 a, SceneVector3 b, double lower, double upper)
{
    const SceneVector3 d = b - a;
    const double lengthSquared = SceneVector3::dot(d, d);
    if (!(lengthSquared > 0))
        return a;
    double t = SceneVector3::dot(h - a, d) / lengthSquared;
    // Written as a negation so that a NaN t becomes lower instead of passing through.
    if (!(t > lower))
        t = lower;
    else if (t > upper)
        t = upper;
    return a + d * t;
}

std::optional<SceneVector3> snappedPoint(const SceneHitTestResult& hit, const std::optional<ScenePlane>& clippingPlane)
{
    if (!hit.node || !hit.node->geometry())
        return std::nullopt;
    const SceneGeometry& geometry = *hit.node->geometry();
    if (hit.geometryIndex < 0 || std::size_t(hit.geometryIndex) >= geometry.elements().size())
        return std::nullopt;
    const auto indices = GeometryBufferReading::triangle(hit.faceIndex, geometry.elements()[std::size_t(hit.geometryIndex)]);
    if (!indices)
        return std::nullopt;
    const auto positions = GeometryBufferReading::vertexPositions(geometry);
    if (!positions)
        return std::nullopt;
    // The corners must be in world space because the hit point and the clipping plane are.
    const SceneMatrix world = hit.node->worldTransform();
    SceneVector3 p[3];
    for (int k = 0; k < 3; ++k) {
        const auto corner = GeometryBufferReading::worldPosition((*indices)[std::size_t(k)], *positions, world);
        if (!corner)
            return std::nullopt;
        p[k] = *corner;
    }

    const SceneVector3 h = hit.worldCoordinates;
    std::optional<SceneVector3> best;
    double bestDistance = 0;
    auto offer = [&](SceneVector3 candidate) {
        const double distance = (candidate - h).length();
        // The strict comparison lets the earlier candidate win: when an edge's closest point is
        // one of its corners, the corner offered first stays.
        if (!best || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    };
    for (const SceneVector3& corner : p)
        if (!clippingPlane || clippingPlane->keeps(corner))
            offer(corner);
    for (int k = 0; k < 3; ++k) {
        const SceneVector3 a = p[k];
        const SceneVector3 b = p[(k + 1) % 3];
        double lower = 0, upper = 1;
        // An edge crossing the plane still offers its kept part, whose end may lie on the cut
        // itself.
        if (clippingPlane && !keptPart(*clippingPlane, a, b, lower, upper))
            continue;
        offer(closestPointOnSegment(h, a, b, lower, upper));
    }
    return best;
}

std::optional<SceneVector3> pick(const Scene& scene, const SceneRay& ray, const ClippingPlaneOptions& clipping)
{
    SceneHitTestOptions options;
    options.categoryBitMask = 1;
    options.clippingPlane = clipping.activePlane();
    // A cut model is drawn double-sided (its inside shows through the cut): so is it hit.
    options.cullsBackFaces = !clipping.isEnabled;
    const auto hit = SceneHitTest::closestHit(*scene.rootNode(), ray, options);
    if (!hit)
        return std::nullopt;
    return snappedPoint(*hit, options.clippingPlane);
}

} // namespace MeshPicking
