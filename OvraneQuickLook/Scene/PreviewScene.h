#pragma once

#include "Analysis/ImportedModel.h"
#include "Scene/MeshRenderMode.h"

#include <QColor>
#include <QString>
#include <QVector3D>

#include <optional>

namespace OvraneQuickLook {

struct PreviewMaterial {
    QColor diffuse;
    QColor specular;
    float shininess = 0;
    bool doubleSided = true;
    MeshRenderMode fillMode = MeshRenderMode::surface;
};

struct PreviewCamera {
    enum class ProjectionDirection { vertical, horizontal };

    QString name;
    float fieldOfViewDegrees = 45;
    float nearDistance = 0.001f;
    float farDistance = 100;
    QVector3D position;
    ProjectionDirection projectionDirection = ProjectionDirection::vertical;
};

struct PreviewLight {
    float intensity = 0;
    QVector3D position; // directional lights shine from here towards the origin
};

// The scene around one imported model: the model, centred, inside a container turned a
// quarter about X (the file's +Z becomes up), a camera and two lights in the unturned space.
struct PreviewScene {
    struct Node {
        QString name;
        float eulerX = 0;
        QVector3D position;
    };

    QColor background;
    Node container;
    Node model;
    ModelGeometry geometry;
    // Absent when the model brings materials of its own.
    std::optional<PreviewMaterial> material;
    MeshRenderMode modelFillMode = MeshRenderMode::surface;
    PreviewCamera camera;
    PreviewLight keyLight;
    PreviewLight ambientLight;
};

} // namespace OvraneQuickLook
