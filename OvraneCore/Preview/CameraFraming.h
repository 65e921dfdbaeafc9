#pragma once

#include "SceneGraph/Scene.h"
#include "SceneGraph/SceneBox.h"
#include "SceneGraph/SceneCamera.h"
#include "SceneGraph/SceneNode.h"

#include <QSizeF>

#include <memory>
#include <optional>

// How the 3D preview places its camera so that the whole model is in view, and prepares a
// loaded scene for display. Boxes are in the coordinates of the scene's root node.
namespace CameraFraming {

inline constexpr double minimumRadius = 0.01;
inline constexpr double farDistanceFactor = 100;     // × radius
inline constexpr double nearDistanceFactor = 0.001;  // × radius
// The camera stands 15 % further back than where the bounding sphere just fills the view.
inline constexpr double distanceFactor = 1.15;

// Half the diagonal of a box, never below minimumRadius (nor infinite or NaN).
double radius(const SceneBox& box);
// The radius of the root node's bounding box.
double radius(const Scene& scene);

// A new node carrying a new camera that frames the box: it stands above the box's centre
// along +z, at radius ÷ sin(fieldOfView ÷ 2) × distanceFactor, looking down −z at the
// centre. The projection direction follows a usable viewport size (see below), else keeps
// the camera's default. fieldOfView is in degrees.
std::shared_ptr<SceneNode> cameraNode(const SceneBox& box, std::optional<QSizeF> viewportSize, double fieldOfView);
// The same for the root node's bounding box.
std::shared_ptr<SceneNode> cameraNode(const Scene& scene, std::optional<QSizeF> viewportSize, double fieldOfView);

// Horizontal when the viewport is narrower than high, vertical otherwise; nothing happens
// without a camera or when a side of the size is not strictly positive.
void updateProjectionDirection(SceneCamera* camera, QSizeF viewportSize);

// The box of the geometry that is actually drawn: every descendant of the root with a
// geometry, neither hidden nor inside a hidden node, and of an opacity (its own times its
// ancestors') above 0; each node's own geometry box is brought into the root's coordinates
// by its eight corners. None when nothing is visible.
std::optional<SceneBox> visibleBounds(const Scene& scene);

// A copy of the scene (sharing its geometry) in which every node whose scale has a zero
// component has the scale (1, 1, 1); other scales stay. The scene itself is never changed,
// so a view may go on drawing it while the copy is prepared.
Scene repairedZeroScales(const Scene& scene);

} // namespace CameraFraming
