#pragma once

#include "Scene/PreviewScene.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>

#include <memory>

class QButtonGroup;

namespace OvraneQuickLook {

// The interactive 3D view of a preview scene: drag to orbit around the model, wheel to zoom,
// 4× multisampling, and a Surface / Filaire picker in its top trailing corner.
class ModelSceneView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit ModelSceneView(PreviewScene scene, QWidget* parent = nullptr);
    ~ModelSceneView() override;

    const PreviewScene& scene() const { return scene_; }
    MeshRenderMode renderMode() const { return renderMode_; }
    void setRenderMode(MeshRenderMode mode);

    // The projection used for the view's current size.
    QMatrix4x4 projectionMatrix() const;
    QMatrix4x4 viewMatrix() const;
    QMatrix4x4 modelMatrix() const;

    QWidget* renderModePicker() const { return picker_; }

signals:
    void renderModeChanged(MeshRenderMode mode);

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int width, int height) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateProjectionDirection();
    void placePicker();
    void releaseGL();

    PreviewScene scene_;
    MeshRenderMode renderMode_ = MeshRenderMode::surface;
    QWidget* picker_ = nullptr;
    QButtonGroup* pickerButtons_ = nullptr;

    // Orbit around the origin, from the scene camera's starting place.
    float distance_ = 1;
    float yaw_ = 0;
    float pitch_ = 0;
    QPoint lastMouse_;

    std::unique_ptr<QOpenGLShaderProgram> program_;
    QOpenGLVertexArrayObject vertexArray_;
    QOpenGLBuffer positions_{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer normals_{QOpenGLBuffer::VertexBuffer};
    int uploadedVertices_ = 0;
};

} // namespace OvraneQuickLook
