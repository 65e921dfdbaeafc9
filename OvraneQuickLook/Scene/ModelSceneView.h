#pragma once

#include "Scene/PreviewScene.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QOpenGLFunctions_3_3_Core;

namespace OvraneQuickLook {

// The interactive 3D view of a preview scene: drag to orbit around the model, wheel to zoom,
// 4× multisampling, and a Surface / Filaire picker in its top trailing corner.
//
// The model is drawn into a native window of its own with its own context, held in a widget
// container, rather than through a GL widget: a GL widget makes the whole top-level window
// composite through OpenGL (every widget uploaded as a texture at every frame, a second
// context set up before the first frame), while here the inspector stays raster-painted and
// the model goes straight to the window's multisampled framebuffer.
class ModelSceneView : public QWidget {
    Q_OBJECT
public:
    explicit ModelSceneView(PreviewScene scene, QWidget* parent = nullptr);
    ~ModelSceneView() override;

    // Whether this display can give the view an OpenGL context at all (tried once). Without
    // one, the preview shows a text in its place: the toolkit cannot draw a GL view there.
    static bool isSupported();
    // Readies the memory the driver needs to draw the first frame of `scene`, so that drawing
    // it touches no fresh page; done while the display is still being probed.
    static void prepareToDraw(const PreviewScene& scene);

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
    // The scene drawn now and read back, without showing it (empty before the view is shown).
    QImage grabFramebuffer();

signals:
    void renderModeChanged(MeshRenderMode mode);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Surface;
    friend class Surface;

    void initializeGL();
    void paintGL();
    // Draws the scene into the surface's back buffer; the surface's context is current.
    void drawFrame();
    QImage readFrame();
    void drawModel(QOpenGLFunctions_3_3_Core& gl);
    void updateProjectionDirection();
    void placePicker();
    void releaseGL();

    PreviewScene scene_;
    Surface* surface_ = nullptr;
    QWidget* surfaceContainer_ = nullptr;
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
