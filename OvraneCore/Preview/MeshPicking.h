#pragma once

#include "Preview/ClippingPlaneOptions.h"

#include "SceneGraph/Scene.h"
#include "SceneGraph/SceneHitTestResult.h"
#include "SceneGraph/ScenePlane.h"
#include "SceneGraph/SceneRay.h"
#include "SceneGraph/SceneVector3.h"

#include <optional>

// Turns a click on the model into a measurement point: the raw hit lies anywhere on a
// triangle, and is snapped to the nearest of the triangle's three corners and the closest
// points of its three edges, so that measurements run between the model's own vertices and
// along its own edges.
namespace MeshPicking {

// The snapped point of a hit, in world coordinates: candidates p0, p1, p2, then the closest
// points of p0–p1, p1–p2 and p2–p0, the first nearest to the hit point winning ties. None
// when the hit node has no geometry, the element or face does not exist, or a corner cannot
// be read.
//
// With a clipping plane, the cut-away part of the triangle offers nothing: corners on the
// removed side are skipped and each edge is searched only along its kept part, so the point
// never lands where the model is not drawn.
std::optional<SceneVector3> snappedPoint(const SceneHitTestResult& hit,
                                         const std::optional<ScenePlane>& clippingPlane = std::nullopt);

// The whole click: the model (category 1) hit along the ray, on the kept side of the
// clipping plane while clipping is on (back faces included then, as they are drawn), then
// snapped.
std::optional<SceneVector3> pick(const Scene& scene, const SceneRay& ray, const ClippingPlaneOptions& clipping);

// The closest point to h of the segment a–b limited to t in [lower, upper] (0 ≤ lower ≤
// upper ≤ 1, t = 0 at a); a when the segment has no length.
SceneVector3 closestPointOnSegment(SceneVector3 h, SceneVector3 a, SceneVector3 b, double lower = 0, double upper = 1);

} // namespace MeshPicking
