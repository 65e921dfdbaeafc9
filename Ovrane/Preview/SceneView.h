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
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>

class QPainter;

// The on-screen 3D view: shows a scene from its point of view, lets the user move that camera
// (drag to orbit about the model's centre, wheel to dolly, shift-drag or middle-drag to pan),
// reports a click that did not drag, draws with 4× multisampling, can overlay render
// statistics, and answers hit tests in its own coordinates.
//
// The GUI thread never touches OpenGL: every frame is drawn on a thread of the view's own (an
// OffscreenRenderer, whose context and programs are made there), read back into an image and
// painted as a plain picture, so the window keeps its raster composition and no driver or
// software rasteriser work ever stalls the event loop. The view shows the last frame that
// thread finished (the background until the first) and asks for a new one after each change
// (camera, size, options, setNeedsDisplay), one at a time: changes made while a frame is drawn
// are drawn next, from the latest state. Draws are cut into flushed runs, since a software
// rasteriser is shared by the process's contexts.
//
// While its size changes it shows the last frame frozen (at its own aspect ratio, full
// height, centred) instead of drawing at every intermediate size: X11 reports no start or end
// of a live resize, so a burst of size changes counts as one, ending 250 ms after the last
// change; then the view draws at its final size and the frozen picture goes when that frame
// arrives. Antialiasing is off during the burst. The camera's projection direction follows
// the aspect ratio.
//
// A scene handed to the view becomes the view's own (materials copied, geometry shared), so
// that what is done to it here (overlays) never reaches a scene drawn elsewhere. The clipping
// plane is an option of the view's frames, never written into the scene.
class SceneView : public QWidget {
    Q_OBJECT

public:
    static constexpr int thawDelayMilliseconds = 250;
    static constexpr int clickSlopPixels = 4;
    // Triangles drawn between two flushes of the view's thread.
    static constexpr std::int64_t trianglesPerFlush = 65'536;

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
    // The cut of every frame drawn from now on (off by default): a drawing option, so the
    // scene and its materials are left as they are.
    const SceneRenderer::Clipping& clipping() const { return m_clipping; }
    void setClipping(const SceneRenderer::Clipping& clipping);
    // Samples of the multisampled drawing (0 or 1: none).
    int antialiasingSamples() const { return m_samples; }
    void setAntialiasingSamples(int samples);

    // Marks the whole view as needing to be drawn again.
    void setNeedsDisplay();
    // The last frame drawn (device pixels; its device pixel ratio set), null before the first.
    const QImage& frame() const { return m_frame; }
    // Whether the frame shown was drawn from the view's latest state: nothing changed since
    // it was asked for, none is being drawn, and it has the view's size. True with nothing
    // to draw. A hidden view draws nothing, so it waits until it is shown.
    bool isFrameCurrent() const;

    // The ray under a point of the view (widget coordinates), from the point of view.
    std::optional<SceneRay> rayThrough(QPointF location) const;
    std::optional<SceneHitTestResult> hitTest(QPointF location, const SceneHitTestOptions& options) const;

    // Turns a camera node about a world pivot: its position and its orientation turn together.
    static void rotateAbout(SceneNode& camera, SceneVector3 pivot, SceneQuaternion rotation);

    // The live-resize freeze: the last frame shown scaled until one of the final size arrives.
    bool isFrozen() const { return m_frozen; }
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
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    SceneVector3 pivot() const;
    QSize pixelSize() const;
    void drawOverlayText(QPainter& painter, const QString& text, bool centred);
    void requestFrame(QSize pixels);
    void collectFrame();

    std::optional<Scene> m_scene;
    std::uint64_t m_sceneSerial = 0; // counts setScene: a frame of an older scene is dropped
    std::shared_ptr<SceneNode> m_pointOfView;
    bool m_allowsCameraControl = true;
    bool m_showsStatistics = false;
    QColor m_background = Qt::white;
    SceneRenderer::Clipping m_clipping;
    int m_samples = 4;
    int m_samplesBeforeResize = 4;

    std::optional<RenderError> m_renderError;
    SceneRenderer::Statistics m_statistics;
    double m_frameMilliseconds = 0;
    QElapsedTimer m_fpsClock;
    double m_framesPerSecond = 0;

    // The view's drawing thread and its frames. The thread tells of a finished frame through
    // the notice, which the view leaves as it goes.
    struct FrameNotice;
    std::shared_ptr<FrameNotice> m_notice;
    std::unique_ptr<OffscreenRenderer> m_drawer;
    std::future<OffscreenRenderer::Reply> m_inFlight;
    std::uint64_t m_inFlightSerial = 0;
    qreal m_inFlightRatio = 1;
    QElapsedTimer m_inFlightClock;
    bool m_needsFrame = true;
    bool m_frameArrived = false;
    QImage m_frame;

    // Live resize.
    bool m_frozen = false;
    bool m_inLiveResize = false;
    QTimer m_thawTimer;

    // Camera control.
    QPointF m_pressPosition;
    QPointF m_lastPosition;
    Qt::MouseButton m_pressButton = Qt::NoButton;
    bool m_dragged = false;

    QString m_accessibleValue;
    std::vector<AccessibleAction> m_actions;
};
