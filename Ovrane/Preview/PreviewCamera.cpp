/*
 * Puts a model into a scene view and moves the camera around it. Installation measures the
 * repaired scene, then hangs two helpers under its root: the selection box, which keeps the framed
 * volume, and a camera, which becomes the view's point of view. Recentring and orbiting find that
 * box again by name, while zooming needs just the scene and the camera. No state is kept here
 * between calls: it lives in the view's scene, so installation comes first.
 */
#include "Preview/PreviewCamera.h"

#include "Preview/CameraFraming.h"
#include "Preview/SceneView.h"
#include "SceneGraph/SceneShapes.h"

#include <QApplication>
#include <QPalette>

namespace PreviewCamera {

Installation installScene(const Scene& loaded, SceneView& view, bool showBoundingBox)
{
    Scene scene = CameraFraming::repairedZeroScales(loaded);
    // Measured before the helpers are added, so the framing and the returned sizes are the model's
    // own.
    const SceneBox box = CameraFraming::visibleBounds(scene).value_or(scene.rootNode()->boundingBox());
    view.setScene(std::move(scene));
    // The scene has been moved into the view, so the root is fetched again from there.
    const auto& root = view.scene()->rootNode();
    auto selection = makeSelectionBoundingBox(box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z);
    // Hidden, not left out: recentring and orbiting look the box up whether or not it shows.
    selection->setHidden(!showBoundingBox);
    root->addChild(selection);
    auto camera = CameraFraming::cameraNode(box, QSizeF(view.size()), fieldOfView);
    root->addChild(camera);
    view.setPointOfView(camera);
    Installation result;
    result.dimensions = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    result.boundingBox = {{box.min.x, box.min.y, box.min.z}, {box.max.x, box.max.y, box.max.z}};
    return result;
}

void recentreCamera(SceneView& view)
{
    Scene* scene = view.scene();
    if (!scene)
        return;
    // Without this, the replaced camera would stay under the root after a recentring.
    if (const auto& old = view.pointOfView())
        old->removeFromParent();
    // The view the user started from: the box the installation framed (the selection box's,
    // a child of the root in its space), at the view's present shape. The root's own box would
    // take in the overlays hung since, and a camera left at the default direction cuts a model
    // off at the sides of a view taller than wide.
    const auto selection = scene->rootNode()->childNode(selectionBoundingBoxName);
    const SceneBox box = selection ? selection->boundingBox() : scene->rootNode()->boundingBox();
    auto camera = CameraFraming::cameraNode(box, QSizeF(view.size()), fieldOfView);
    scene->rootNode()->addChild(camera);
    view.setPointOfView(camera);
}

void zoomCamera(SceneView& view, bool inward)
{
    Scene* scene = view.scene();
    const auto& camera = view.pointOfView();
    if (!scene || !camera)
        return;
    // With a radius of 40 the step is 0.25 × 40 = 10 units along the camera's front, or -10 to
    // back away.
    const double step = zoomStepFactor * CameraFraming::radius(*scene) * (inward ? 1 : -1);
    camera->setPosition(camera->position() + camera->worldFront() * step);
    view.setNeedsDisplay();
}

void orbitCamera(SceneView& view, CameraOrbitDirection direction)
{
    Scene* scene = view.scene();
    const auto& camera = view.pointOfView();
    if (!scene || !camera)
        return;
    const auto box = scene->rootNode()->childNode(selectionBoundingBoxName);
    if (!box)
        return;
    const SceneBox own = box->boundingBox();
    const SceneVector3 centre{(float(own.min.x) + float(own.max.x)) / 2, (float(own.min.y) + float(own.max.y)) / 2,
                              (float(own.min.z) + float(own.max.z)) / 2};
    // The axes below are in world space, so the centre, taken in the box's own space, is converted
    // before it serves as pivot.
    const SceneVector3 pivot = box->convertPosition(centre, nullptr);
    const bool horizontal = direction == CameraOrbitDirection::left || direction == CameraOrbitDirection::right;
    const SceneVector3 axis = (horizontal ? camera->worldUp() : camera->worldRight()).normalized();
    // A quaternion takes half the turn: 7.5° here gives 15°, positive for left and up, negative
    // for right and down.
    const float h = (direction == CameraOrbitDirection::left || direction == CameraOrbitDirection::up) ? orbitHalfAngle
                                                                                                       : -orbitHalfAngle;
    const SceneQuaternion rotation{float(axis.x * std::sin(h)), float(axis.y * std::sin(h)), float(axis.z * std::sin(h)),
                                   std::cos(h)};
    SceneView::rotateAbout(*camera, pivot, rotation);
    view.setNeedsDisplay();
}

std::shared_ptr<SceneNode> makeSelectionBoundingBox(double x0, double y0, double z0, double x1, double y1, double z1)
{
    // Corners 0 to 3 lie at z0 and 4 to 7 at z1. The index pairs close the first face, then the
    // second, then join them corner to corner.
    auto geometry = SceneShapes::lines({{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                                        {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
                                       {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7});
    auto& material = *geometry->materials()[0];
    const QColor accent = QApplication::palette().color(QPalette::Highlight);
    material.diffuse = {float(accent.redF()), float(accent.greenF()), float(accent.blueF()), 1};
    material.lightingModel = SceneMaterial::LightingModel::constant;
    material.isDoubleSided = true;
    auto node = SceneNode::make(geometry);
    node->setName(selectionBoundingBoxName);
    node->setCategoryBitMask(2);
    return node;
}

} // namespace PreviewCamera
