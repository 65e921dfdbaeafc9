#pragma once

#include "SceneGraph/ScenePlane.h"
#include "SceneGraph/SceneVector3.h"

#include <QPointF>
#include <QSizeF>

#include <limits>
#include <optional>

class SceneNode;

// A ray origin + t·direction for t in [tMin, tMax]. The direction need not be a unit vector:
// a ray through a view has a direction of depth 1 along the camera's axis, so that t is the
// distance in front of the camera and [tMin, tMax] are its near and far clipping distances.
struct SceneRay {
    SceneVector3 origin;
    SceneVector3 direction{0, 0, -1};
    double tMin = 0;
    double tMax = std::numeric_limits<double>::infinity();

    SceneVector3 point(double t) const { return origin + direction * t; }

    // The ray through a point of a viewport (in pixels, origin at the top left, y down) seen
    // from a node carrying a perspective camera: the field of view spans the viewport's height
    // or width as the camera's projection direction says. None without a camera, with an empty
    // viewport or with a transform that gives no direction.
    static std::optional<SceneRay> through(const SceneNode& pointOfView, QSizeF viewportSize, QPointF location);

    // The same ray limited to the part on the kept side of a plane (side ≥ 0): none when no
    // part of it is kept.
    std::optional<SceneRay> clipped(const ScenePlane& plane) const;
};
