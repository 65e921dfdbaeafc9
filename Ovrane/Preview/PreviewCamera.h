#pragma once

#include "Geometry/MeshBoundingBox.h"
#include "Geometry/MeshDimensions.h"
#include "Preview/CameraOrbitDirection.h"
#include "SceneGraph/Scene.h"

#include <QString>

#include <memory>

class SceneView;

// The scene-side operations of the preview: installing a freshly loaded scene with a framed
// camera and a selection bounding box, and the camera commands recentre, zoom one step and
// orbit one step. None animates; each does nothing without what it needs (a scene, a point
// of view, the selection box for orbiting). Main thread.
namespace PreviewCamera {

inline constexpr double fieldOfView = 50;
inline constexpr float orbitHalfAngle = 0.13089968f; // π / 24: a step of 15°
inline constexpr double zoomStepFactor = 0.25;        // × the scene's radius
inline const QString selectionBoundingBoxName = QStringLiteral("selectionBoundingBox");

struct Installation {
    MeshDimensions dimensions;
    MeshBoundingBox boundingBox;
};

// Repairs zero scales, frames the visible geometry (the root's box when nothing is visible),
// hands the scene to the view, adds the selection box (hidden unless showBoundingBox) and a
// 50° camera under the root, and makes that camera the point of view.
Installation installScene(const Scene& scene, SceneView& view, bool showBoundingBox);
// A new camera framing what the installation framed, for the view's present size: the view the
// user started from.
void recentreCamera(SceneView& view);
void zoomCamera(SceneView& view, bool inward);
void orbitCamera(SceneView& view, CameraOrbitDirection direction);
// The twelve edges of the box as lines in the accent colour, category 2, named
// "selectionBoundingBox".
std::shared_ptr<SceneNode> makeSelectionBoundingBox(double x0, double y0, double z0, double x1, double y1, double z1);

} // namespace PreviewCamera
