/*
 * Turns a model's geometry and bounding box into a preview scene, and later switches that scene
 * between render modes. makeScene calls the small builders for material, camera and lights; the
 * camera and key light are sized from the box's diagonal, so small and large models are framed
 * alike. applyRenderMode works on a finished scene and knows it by the container name that
 * makeScene sets.
 */
#include "Scene/SceneFactory.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OvraneQuickLook::SceneFactory {

PreviewMaterial defaultMaterial()
{
    PreviewMaterial material;
    material.diffuse = QColor(48, 176, 199); // teal
    material.specular = QColor::fromRgbF(0.25f, 0.25f, 0.25f, 1);
    material.shininess = 0.3f;
    material.doubleSided = true;
    return material;
}

PreviewCamera makeCamera(float distance, float size)
{
    PreviewCamera camera;
    camera.name = cameraName;
    camera.fieldOfViewDegrees = 45;
    // Size 50 gives a range of 0.005 to 5000; size 1 falls to both floors, 0.001 and 100.
    camera.nearDistance = std::max(size / 10000.0f, 0.001f);
    camera.farDistance = std::max(size * 100.0f, 100.0f);
    camera.position = QVector3D(0.55f, 0.45f, 0.7f).normalized() * distance;
    return camera;
}

PreviewLight makeDirectionalLight(const QVector3D& position)
{
    return {900, position};
}

PreviewLight makeAmbientLight()
{
    return {300, {}};
}

PreviewScene makeScene(ModelGeometry geometry, bool usesEmbeddedMaterials)
{
    PreviewScene scene;
    scene.background = QGuiApplication::palette().color(QPalette::Window).darker(112);
    if (!usesEmbeddedMaterials)
        scene.material = defaultMaterial();

    const QVector3D low(geometry.boundsMin[0], geometry.boundsMin[1], geometry.boundsMin[2]);
    const QVector3D high(geometry.boundsMax[0], geometry.boundsMax[1], geometry.boundsMax[2]);
    // Moves the box's centre to the origin: an axis running from 0 to 10 gets -5.
    scene.model.position = -(low + high) / 2;
    scene.container.name = containerName;
    // A quarter turn backwards about X brings the model's +Z to +Y.
    scene.container.eulerX = -std::numbers::pi_v<float> / 2;
    scene.geometry = std::move(geometry);

    const QVector3D extent = high - low;
    // Squared in double, because a float square overflows for extents beyond about 1.8e19.
    const double diagonal = std::sqrt(double(extent.x()) * extent.x() + double(extent.y()) * extent.y()
                                      + double(extent.z()) * extent.z());
    // A point-like or non-finite box falls back to 0.001, so the camera distance is never zero or
    // NaN.
    const double size = std::isfinite(diagonal) ? std::max(diagonal, 0.001) : 0.001;
    scene.camera = makeCamera(static_cast<float>(1.6 * size), static_cast<float>(size));
    const auto s = static_cast<float>(size);
    scene.keyLight = makeDirectionalLight({s, 1.5f * s, s});
    scene.ambientLight = makeAmbientLight();
    return scene;
}

void applyRenderMode(PreviewScene& scene, MeshRenderMode mode)
{
    if (scene.container.name != containerName)
        return;
    scene.modelFillMode = mode;
    if (scene.material)
        scene.material->fillMode = mode;
}

} // namespace OvraneQuickLook::SceneFactory
