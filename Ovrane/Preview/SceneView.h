#pragma once

#include "Render/OffscreenRenderer.h"
#include "Render/RenderError.h"
#include "Render/SceneRenderer.h"
#include "SceneGraph/Scene.h"
#include "SceneGraph/SceneHitTestOptions.h"
#include "SceneGraph/SceneHitTestResult.h"
#include "SceneGraph/SceneQuaternion.h"
#include "SceneGraph/SceneRay.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLWidget>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>

class QOpenGLFramebufferObject;

// The on-screen 3D view: draws a scene through the OpenGL renderer from its point of view,
// lets the user move that camera (drag to orbit about the model's centre, wheel to dolly,
// shift-drag or middle-drag to pan), reports a click that did not drag, draws with 4×
// multisampling, can overlay render statistics, and answers hit tests in its own coordinates.
//
// While its size changes it shows a frozen picture of the last frame instead of re-rendering
// at every intermediate size: X11 reports no start or end of a live resize, so a burst of
// size changes counts as one, ending 250 ms after the last change; then the view renders at
// its final size under the cover, which is removed 100 ms later. Antialiasing is off during
// the burst. The camera's projection direction follows the aspect ratio.
//
// A scene handed to the view becomes the view's own (materials copied, geometry shared), so
// that what is done to it here (clipping, overlays) never reaches a scene drawn elsewhere.
//
// A scene of offThreadTriangleCount triangles or more is drawn on a thread of the view's own
// (an OffscreenRenderer): a software rasteriser needs a tenth of a second or more per million
// triangles, which must never stall the GUI thread. The view then shows the last frame that
// thread finished (the background until the first) and asks for a new one after each change
// (camera, size, options, setNeedsDisplay), one at a time: changes made while a frame is
// drawn are drawn next.
class SceneView : public QOpenGLWidget {
    Q_OBJECT

public:
    static constexpr int thawDelayMilliseconds = 250;
    static constexpr int coverRemovalDelayMilliseconds = 100;
    static constexpr int clickSlopPixels = 4;
    static constexpr std::int64_t offThreadTriangleCount = 250'000;

    explicit SceneView(QWidget* parent = nullptr);
    ~SceneView() override;

    // The scene shown, or none; setting one hands over a copy with materials of its own.
    void setScene(std::optional<Scene> scene);
    Scene* scene() { return m_scene ? &*m_scene : nullptr; }
    const Scene* scene() const { return m_scene ? &*m_scene : nullptr; }

    const std::shared_ptr<SceneNode>& pointOfView() const { return m_pointOfView; }
    void setPointOfView(std::shared_ptr<SceneNode> node);

    bool allowsCameraControl() const { return m_allowsCameraControl; }
    void setAllowsCameraControl(bool allows) { m_allowsCameraControl = allows; }
    bool showsStatistics() const { return m_showsStatistics; }
    void setShowsStatistics(bool shows);
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor& colour);
    // Samples of the multisampled drawing (0 or 1: none).
    int antialiasingSamples() const { return m_samples; }
    void setAntialiasingSamples(int samples);

    // Marks the whole view as needing to be drawn again.
    void setNeedsDisplay();
    // Whether the scene shown is drawn on the view's own thread (see above).
    bool drawsOffThread() const { return m_drawsOffThread; }

    // The ray under a point of the view (widget coordinates), from the point of view.
    std::optional<SceneRay> rayThrough(QPointF location) const;
    std::optional<SceneHitTestResult> hitTest(QPointF location, const SceneHitTestOptions& options) const;

    // Turns a camera node about a world pivot: its position and its orientation turn together.
    static void rotateAbout(SceneNode& camera, SceneVector3 pivot, SceneQuaternion rotation);

    // The live-resize cover.
    bool isFrozen() const { return m_cover != nullptr; }
    bool isInLiveResize() const { return m_inLiveResize; }

    // The last drawing's outcome: what was drawn, how long it took on the CPU, and the
    // renderer's failure when there was one (the view then shows the error's text).
    const SceneRenderer::Statistics& frameStatistics() const { return m_statistics; }
    double frameMilliseconds() const { return m_frameMilliseconds; }
    GpuBufferCache::Statistics bufferStatistics() const;
    const std::optional<RenderError>& renderError() const { return m_renderError; }

    // Accessibility: texts and named actions (each reports whether it could run).
    struct AccessibleAction {
        QString name;
        std::function<bool()> run;
    };
    void setAccessibleTexts(const QString& label, const QString& help, const QString& value);
    void setAccessibleActions(std::vector<AccessibleAction> actions);
    const std::vector<AccessibleAction>& accessibleActions() const { return m_actions; }
    QString accessibleValue() const { return m_accessibleValue; }

signals:
    // A press and release of the left button without a drag in between (widget coordinates).
    void clicked(QPointF location);
    // The user moved the camera.
    void cameraMoved();
    void frameRendered();

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void freezeForResize();
    void layoutFrozenCover();
    void scheduleThaw();
    void releaseGL();
    SceneVector3 pivot() const;
    void drawOverlayText(const QString& text, bool centred);
    void paintOffThread(QSize pixels);
    void requestFrame(QSize pixels);
    void collectFrame();

    std::optional<Scene> m_scene;
    std::shared_ptr<SceneNode> m_pointOfView;
    bool m_allowsCameraControl = true;
    bool m_showsStatistics = false;
    QColor m_background = Qt::white;
    int m_samples = 4;
    int m_samplesBeforeResize = 4;

    std::unique_ptr<SceneRenderer> m_renderer;
    std::unique_ptr<QOpenGLFramebufferObject> m_multisampled;
    std::optional<RenderError> m_renderError;
    SceneRenderer::Statistics m_statistics;
    double m_frameMilliseconds = 0;
    QElapsedTimer m_fpsClock;
    double m_framesPerSecond = 0;

    // Drawing on the view's own thread.
    bool m_drawsOffThread = false;
    bool m_needsFrame = true;
    bool m_frameArrived = false;
    std::unique_ptr<OffscreenRenderer> m_drawer;
    std::future<OffscreenRenderer::Reply> m_inFlight;
    QElapsedTimer m_inFlightClock;
    QImage m_drawnFrame;
    std::unique_ptr<QOpenGLFramebufferObject> m_presented; // the frame drawn, as a texture
    bool m_presentedIsCurrent = false;
    QTimer m_arrivalPoll;

    // Live resize.
    QPointer<QWidget> m_cover;
    QImage m_frozenPicture;
    double m_frozenAspectRatio = 1;
    bool m_inLiveResize = false;
    QTimer m_thawTimer;
    QTimer m_coverRemovalTimer;

    // Camera control.
    QPointF m_pressPosition;
    QPointF m_lastPosition;
    Qt::MouseButton m_pressButton = Qt::NoButton;
    bool m_dragged = false;

    QString m_accessibleValue;
    std::vector<AccessibleAction> m_actions;
};
