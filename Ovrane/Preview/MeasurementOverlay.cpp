/*
 * Redraws the measurement from nothing at each update instead of editing the nodes already there.
 * The old container is found by its name and removed, then a new one is filled with markers and
 * segments and hung under the root. The scene's radius is measured between those two steps, so the
 * order matters.
 */
#include "Preview/MeasurementOverlay.h"

#include "Preview/CameraFraming.h"
#include "SceneGraph/SceneShapes.h"

namespace MeasurementOverlay {

namespace {

void paintOrange(SceneMaterial& material)
{
    material.diffuse = {orange[0], orange[1], orange[2], orange[3]};
    material.lightingModel = SceneMaterial::LightingModel::constant;
}

} // namespace

std::shared_ptr<SceneNode> makeMeasurementSegment(SceneVector3 from, SceneVector3 to)
{
    auto geometry = SceneShapes::lines({from, to}, {0, 1});
    paintOrange(*geometry->materials()[0]);
    geometry->materials()[0]->isDoubleSided = true;
    auto node = SceneNode::make(geometry);
    node->setCategoryBitMask(2);
    return node;
}

void updateMeasurementOverlay(const MeasurementState& state, const Scene& scene)
{
    const auto& root = scene.rootNode();
    // Done before the test below, so that an inactive or emptied measurement also clears what was
    // drawn.
    if (auto previous = root->childNode(overlayName, false))
        previous->removeFromParent();
    if (!state.isActive || state.points.empty())
        return;
    auto container = SceneNode::make();
    container->setName(overlayName);
    // The markers scale with the model; the overlay itself is not part of the radius, as it
    // was removed above.
    const double radius = 0.01 * CameraFraming::radius(scene);
    // One sphere is painted once and shared by the marker nodes; a scene of radius 50 gets markers
    // of radius 0.5.
    auto sphere = SceneShapes::sphere(radius);
    paintOrange(*sphere->materials()[0]);
    for (const SceneVector3& p : state.points) {
        auto marker = SceneNode::make(sphere);
        marker->setCategoryBitMask(2);
        marker->setPosition(p);
        container->addChild(marker);
    }
    const auto& p = state.points;
    if (state.mode == MeasurementMode::distance && p.size() == 2) {
        container->addChild(makeMeasurementSegment(p[0], p[1]));
    } else if (state.mode == MeasurementMode::angle && (p.size() == 2 || p.size() == 3)) {
        // The second point is the angle's vertex, so the first arm can be drawn before the third
        // point is picked.
        container->addChild(makeMeasurementSegment(p[1], p[0]));
        if (p.size() == 3)
            container->addChild(makeMeasurementSegment(p[1], p[2]));
    }
    root->addChild(container);
}

} // namespace MeasurementOverlay
