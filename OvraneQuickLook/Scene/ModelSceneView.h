#pragma once

#include "Scene/PreviewScene.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QOpenGLFunctions_3_3_Core;

namespace OvraneQuickLook {

// The interactive 3D view of a preview scene: drag to orbit around the model, wheel to zoom,
// 4× multisampling, and a Surface / Filaire picker in its top trailing corner.
class ModelSceneView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit ModelSceneView(PreviewScene scene, QWidget* parent = nullptr);
    ~ModelSceneView() override;

    // Whether this display can give the view an OpenGL context at all (tried once). Without
    // one, the preview shows a text in its place: the toolkit cannot draw a GL view there.
    static bool isSupported();

    const PreviewScene& scene() const { return scene_; }
    MeshRenderMode renderMode() const { return renderMode_; }
    void setRenderMode(MeshRenderMode mode);

    // The projection used for the view's current size.
    QMatrix4x4 projectionMatrix() const;
    QMatrix4x4 viewMatrix() const;
    QMatrix4x4 modelMatrix() const;

    QWidget* renderModePicker() const { return picker_; }

    // Hands the next frame that shows the model to `receiver`, read back as it is drawn.
    void grabNextModelFrame(std::function<void(const QImage&)> receiver);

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
    void drawModel(QOpenGLFunctions_3_3_Core& gl);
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
    QOpenGLBuffer indices_{QOpenGLBuffer::IndexBuffer};
    int uploadedIndices_ = 0;
    std::function<void(const QImage&)> frameReceiver_;
};

} // namespace OvraneQuickLook
