#pragma once

#include "Scene/PreviewScene.h"

namespace OvraneQuickLook::SceneFactory {

inline const QString containerName = QStringLiteral("OvraneModel");
inline const QString cameraName = QStringLiteral("OvraneCamera");

// Builds the scene around a model: default material unless it has its own, the model centred
// in the upright container, camera and lights scaled to the box's diagonal.
PreviewScene makeScene(ModelGeometry geometry, bool usesEmbeddedMaterials);

PreviewMaterial defaultMaterial();
PreviewCamera makeCamera(float distance, float size);
PreviewLight makeDirectionalLight(const QVector3D& position);
PreviewLight makeAmbientLight();

// Sets every material under the container to filled or lines; a scene without the container
// is left as it is.
void applyRenderMode(PreviewScene& scene, MeshRenderMode mode);

} // namespace OvraneQuickLook::SceneFactory
