#include "SceneGraph/SceneRay.h"

#include "SceneGraph/SceneNode.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::optional<SceneRay> SceneRay::through(const SceneNode& pointOfView, QSizeF viewportSize, QPointF location)
{
    const auto& camera = pointOfView.camera();
    const double width = viewportSize.width();
    const double height = viewportSize.height();
    if (!camera || !(width > 0) || !(height > 0))
        return std::nullopt;
    const double tanHalf = std::tan(camera->fieldOfView * std::numbers::pi / 360.0);
    if (!std::isfinite(tanHalf) || !(tanHalf > 0))
        return std::nullopt;
    const double aspect = width / height;
    const bool vertical = camera->projectionDirection == SceneCamera::ProjectionDirection::vertical;
    const double tanX = vertical ? tanHalf * aspect : tanHalf;
    const double tanY = vertical ? tanHalf : tanHalf / aspect;
    // Normalised device coordinates of the location, y up.
    const double ndcX = 2.0 * location.x() / width - 1.0;
    const double ndcY = 1.0 - 2.0 * location.y() / height;

    const SceneMatrix world = pointOfView.worldTransform();
    // The camera looks down its negative z axis; the direction keeps depth 1 in camera units,
    // so that the near and far distances bound t. A scaled camera node scales its view with it.
    const SceneVector3 local{ndcX * tanX, ndcY * tanY, -1.0};
    SceneRay ray;
    ray.origin = world.column(3);
    ray.direction = world.transformDirection(local);
    const double depthScale = world.transformDirection({0, 0, -1}).length();
    if (!(depthScale > 0) || !std::isfinite(depthScale) || !std::isfinite(ray.direction.length()))
        return std::nullopt;
    ray.direction = ray.direction * (1.0 / depthScale);
    ray.tMin = std::max(0.0, camera->zNear);
    ray.tMax = camera->zFar > ray.tMin ? camera->zFar : std::numeric_limits<double>::infinity();
    return ray;
}

std::optional<SceneRay> SceneRay::clipped(const ScenePlane& plane) const
{
    // side(t) = side(origin) + t · (normal · direction): one bound on t, or none at all.
    const double start = plane.side(origin);
    const double rate = SceneVector3::dot(plane.normal(), direction);
    SceneRay result = *this;
    if (rate > 0)
        result.tMin = std::max(tMin, -start / rate);
    else if (rate < 0)
        result.tMax = std::min(tMax, -start / rate);
    else if (!(start >= 0))
        return std::nullopt;
    if (!(result.tMin <= result.tMax))
        return std::nullopt;
    return result;
}
