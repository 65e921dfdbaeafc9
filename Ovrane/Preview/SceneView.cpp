/*
 * Shows a 3D scene by having an OffscreenRenderer draw it on its own thread and painting the last
 * finished image. setNeedsDisplay() marks the image stale, paintEvent() sends a copy of the scene
 * when no frame is in flight, and collectFrame() takes the reply on the widget's thread and
 * repaints, which may start the next request. With one frame in flight at a time, changes made
 * meanwhile merge into one further frame. During a resize the last image is kept and scaled until
 * a timer ends the burst. Mouse and wheel input move the camera node and then follow the same
 * path.
 */
#include "Preview/SceneView.h"

#include "Logging/Log.h"
#include "Preview/CameraFraming.h"
#include "Render/OffscreenRenderer.h"
#include "Render/SceneHandover.h"
#include "SceneGraph/SceneHitTest.h"
#include "Geometry/SceneTreeWalks.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <mutex>
#include <numbers>

namespace {

// Gives assistive tools the view's value text and actions, read from the view at each call, so
// nothing has to be kept in step here.
class SceneViewAccessible : public QAccessibleWidget {
public:
    explicit SceneViewAccessible(SceneView* view) : QAccessibleWidget(view, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return view()->accessibleValue();
        return QAccessibleWidget::text(t);
    }
    // Replaces the base class's list, so the standard widget action of taking the focus is not
    // offered.
    QStringList actionNames() const override
    {
        QStringList names;
        for (const auto& action : view()->accessibleActions())
            names << action.name;
        return names;
    }
    void doAction(const QString& name) override
    {
        for (const auto& action : view()->accessibleActions())
            if (action.name == name) {
                action.run();
                // Only the first action of that name runs, and the loop does not go on over a list
                // the action may have replaced.
                return;
            }
    }

private:
    SceneView* view() const { return static_cast<SceneView*>(widget()); }
};

// Qt asks with each class name up the object's inheritance, so subclasses of SceneView get this
// interface too. Null leaves the object to other factories.
QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("SceneView") && object && object->isWidgetType())
        return new SceneViewAccessible(static_cast<SceneView*>(object));
    return nullptr;
}

SceneColor sceneColorOf(const QColor& c)
{
    return {float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF())};
}

} // namespace

// Owned jointly by the view and the callbacks of its requests, so a callback that outlives the
// view still has a mutex to lock and finds a null pointer behind it.
struct SceneView::FrameNotice {
    explicit FrameNotice(SceneView* v) : view(v) {}
    std::mutex mutex;
    SceneView* view;
};

SceneView::SceneView(QWidget* parent) : QWidget(parent), m_notice(std::make_shared<FrameNotice>(this))
{
    // The static initialiser runs once, however many views are created, so the factory is not
    // installed again.
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleFactory), true);
    (void)factoryInstalled;
    setAttribute(Qt::WA_OpaquePaintEvent); // every pixel is painted
    setMouseTracking(false);
    setFocusPolicy(Qt::ClickFocus);
    m_thawTimer.setSingleShot(true);
    m_thawTimer.setInterval(thawDelayMilliseconds);
    connect(&m_thawTimer, &QTimer::timeout, this, [this] {
        // The burst is over: back to the antialiased drawing at the final size; the frozen
        // picture stays until that frame arrives.
        m_inLiveResize = false;
        m_samples = m_samplesBeforeResize;
        setNeedsDisplay();
    });
    m_fpsClock.start();
    // The thread starts making its context and programs now, while the first scene loads.
    m_drawer = std::make_unique<OffscreenRenderer>(OffscreenRenderer::defaultFormat(), trianglesPerFlush,
                                                   OffscreenRenderer::SurfaceTiming::afterContext);
}

SceneView::~SceneView()
{
    {
        // The inner block releases the lock before the renderer is let go, so a frame finishing at
        // that moment can still run its callback.
        const std::lock_guard lock(m_notice->mutex);
        m_notice->view = nullptr;
    }
    // Neither a frame still drawn nor the thread's end is waited for here.
    OffscreenRenderer::endWithoutWaiting(std::move(m_drawer));
}

void SceneView::setScene(std::optional<Scene> scene)
{
    // The point of view goes with the old scene, so setPointOfView() has to be called after this;
    // in the other order the camera is lost and nothing is drawn.
    m_scene.reset();
    m_pointOfView.reset();
    if (scene)
        m_scene = SceneHandover::withOwnMaterials(*scene);
    // A frame still in flight carries the old serial, and collectFrame() drops it instead of
    // showing the previous scene.
    ++m_sceneSerial;
    m_frame = QImage();
    m_frozen = false;
    m_statistics = {};
    setNeedsDisplay();
}

void SceneView::setNeedsDisplay()
{
    // The request itself is made in paintEvent(); as Qt merges pending updates, several changes in
    // a row cost one frame.
    m_needsFrame = true;
    update();
}

void SceneView::setPointOfView(std::shared_ptr<SceneNode> node)
{
    // Not compared with the current node, because the same node may come back with a changed
    // transform.
    m_pointOfView = std::move(node);
    setNeedsDisplay();
}

void SceneView::setShowsStatistics(bool shows)
{
    if (m_showsStatistics == shows)
        return;
    m_showsStatistics = shows;
    // The figures are painted over the existing image, so no new frame is needed.
    update();
}

void SceneView::setClipping(const SceneRenderer::Clipping& clipping)
{
    if (m_clipping == clipping)
        return;
    m_clipping = clipping;
    setNeedsDisplay();
}

void SceneView::setBackgroundColor(const QColor& colour)
{
    if (m_background == colour)
        return;
    m_background = colour;
    setNeedsDisplay();
}

void SceneView::setAntialiasingSamples(int samples)
{
    m_samples = std::max(samples, 0);
    // Also stored as the value to restore, so a setting made during a resize is not undone when
    // the timer fires.
    m_samplesBeforeResize = m_samples;
    setNeedsDisplay();
}

GpuBufferCache::Statistics SceneView::bufferStatistics() const
{
    return m_drawer->statistics().buffers;
}

QSize SceneView::pixelSize() const
{
    const qreal ratio = devicePixelRatioF();
    // Widget units times the screen ratio, rounded: a width of 333 at 1.5 is 499.5 and becomes
    // 500. The minimum of 1 keeps the requested image from being empty.
    return {std::max(1, int(std::lround(width() * ratio))), std::max(1, int(std::lround(height() * ratio)))};
}

bool SceneView::isFrameCurrent() const
{
    if (!m_scene || !m_pointOfView)
        return true;
    // An error counts as a finished result whatever the size; an image must match the present
    // pixel size.
    return !m_needsFrame && !m_inFlight.valid() && !m_frozen
        && (m_renderError || m_frame.size() == pixelSize());
}

std::optional<SceneRay> SceneView::rayThrough(QPointF location) const
{
    if (!m_pointOfView)
        return std::nullopt;
    return SceneRay::through(*m_pointOfView, QSizeF(size()), location);
}

std::optional<SceneHitTestResult> SceneView::hitTest(QPointF location, const SceneHitTestOptions& options) const
{
    const auto ray = rayThrough(location);
    if (!ray || !m_scene)
        return std::nullopt;
    return SceneHitTest::closestHit(*m_scene->rootNode(), *ray, options);
}

void SceneView::rotateAbout(SceneNode& camera, SceneVector3 pivot, SceneQuaternion rotation)
{
    // The offset is turned about the pivot and the orientation by the same rotation, so a camera
    // 10 units away stays 10 units away and sees the pivot at the same place. Both are worked out
    // before the camera is changed.
    const SceneVector3 offset = camera.worldPosition() - pivot;
    const SceneQuaternion orientation = rotation * camera.worldOrientation();
    camera.setWorldPosition(pivot + rotation.rotate(offset));
    camera.setWorldOrientation(orientation);
}

void SceneView::setAccessibleTexts(const QString& label, const QString& help, const QString& value)
{
    // Compared before the setters overwrite the old texts, so assistive tools are notified only of
    // a real change.
    const bool changed = accessibleName() != label || accessibleDescription() != help || m_accessibleValue != value;
    setAccessibleName(label);
    setAccessibleDescription(help);
    m_accessibleValue = value;
    if (changed && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, value);
        QAccessible::updateAccessibility(&event);
    }
}

void SceneView::setAccessibleActions(std::vector<AccessibleAction> actions)
{
    m_actions = std::move(actions);
}

void SceneView::paintEvent(QPaintEvent*)
{
    const bool drawable = m_scene && m_pointOfView;
    const QSize pixels = pixelSize();
    // Nothing is drawn at the passing sizes of a resize.
    const bool resizing = m_inLiveResize && m_frozen;
    // A frame that arrives in an outdated size comes back through here by way of collectFrame()'s
    // update and is requested again at the right size.
    if (drawable && !resizing && !m_inFlight.valid() && (m_needsFrame || m_frame.size() != pixels))
        requestFrame(pixels);

    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    if (!drawable)
        return;
    if (m_renderError) {
        drawOverlayText(painter, m_renderError->description(), true);
        return;
    }
    if (m_frame.isNull())
        return; // the background until the first frame is drawn
    // A frame of another size (a resize under way) is shown at its own aspect ratio, at full
    // height, centred horizontally.
    const QSizeF logical = m_frame.deviceIndependentSize();
    if (m_frame.size() == pixels) {
        painter.drawImage(QPointF(0, 0), m_frame);
    } else {
        // An 800 by 600 frame in a 500 by 300 widget is drawn 400 wide, starting at x = 50.
        const double w = logical.width() * height() / std::max(1.0, logical.height());
        painter.drawImage(QRectF((width() - w) / 2, 0, w, height()), m_frame);
    }
    // Cleared as it is read, so frameRendered() follows a newly collected frame once and not
    // repaints of the same image.
    const bool arrived = std::exchange(m_frameArrived, false);
    if (m_showsStatistics) {
        const QLocale locale;
        drawOverlayText(painter,
                        QStringLiteral("%1 ips · %2 ms · %3 triangles · %4 lignes · %5 appels")
                            .arg(locale.toString(m_framesPerSecond, 'f', 0), locale.toString(m_frameMilliseconds, 'f', 1),
                                 locale.toString(qlonglong(m_statistics.triangles)),
                                 locale.toString(qlonglong(m_statistics.lines)), locale.toString(m_statistics.drawCalls)),
                        false);
    }
    if (arrived)
        emit frameRendered();
}

void SceneView::requestFrame(QSize pixels)
{
    // The thread draws copies: the view's materials, nodes and camera change on this thread.
    Scene copy = SceneHandover::withOwnMaterials(*m_scene);
    auto camera = SceneNode::make();
    if (m_pointOfView->camera())
        camera->setCamera(std::make_shared<SceneCamera>(*m_pointOfView->camera()));
    // The copied camera has no parent, so the world transform serves as its local one.
    camera->setTransform(m_pointOfView->worldTransform());
    // One sample is the same as no multisampling, so 0 and 1 both ask for 0.
    const int samples = m_samples > 1 ? m_samples : 0;
    OffscreenRenderer::Request request{std::move(copy), std::move(camera), pixels.width(), pixels.height(), samples,
                                       sceneColorOf(m_background)};
    request.clipping = m_clipping;
    // The view cannot go while the notice is posted to it (its destructor takes the lock); a
    // notice still queued when it goes is dropped with it.
    request.finished = [notice = m_notice] {
        const std::lock_guard lock(notice->mutex);
        if (notice->view)
            QMetaObject::invokeMethod(notice->view, &SceneView::collectFrame, Qt::QueuedConnection);
    };
    // collectFrame() is queued, so even a frame finished at once is collected only after the
    // fields below are set.
    m_inFlight = m_drawer->render(std::move(request));
    // Serial and screen ratio are noted now because either may change before the reply arrives.
    m_inFlightSerial = m_sceneSerial;
    m_inFlightRatio = devicePixelRatioF();
    m_inFlightClock.start();
    m_needsFrame = false;
}

void SceneView::collectFrame()
{
    // A zero wait only polls, so get() below cannot block the interface.
    if (!m_inFlight.valid() || m_inFlight.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    // get() leaves the future invalid, which allows paintEvent() to send the next request; it must
    // therefore come before the serial check, or a dropped frame would stop the drawing.
    auto reply = m_inFlight.get();
    update(); // shows it, and asks for the next frame when something changed meanwhile
    if (m_inFlightSerial != m_sceneSerial)
        return; // drawn for a scene no longer shown
    // Measured from request to collection, so waiting on either thread is included.
    m_frameMilliseconds = double(m_inFlightClock.nsecsElapsed()) / 1e6;
    if (reply) {
        m_frame = std::move(reply).value();
        // Drawn on an opaque background, the frame is opaque: painted without blending.
        if (m_background.alpha() == 255 && m_frame.format() == QImage::Format_ARGB32_Premultiplied)
            m_frame.reinterpretAsFormat(QImage::Format_RGB32);
        m_frame.setDevicePixelRatio(m_inFlightRatio);
        m_renderError.reset();
        m_statistics = m_drawer->statistics().frame;
    } else {
        m_renderError = reply.error();
        m_statistics = {};
    }
    // The resize picture is released only once a frame of the final size, or an error, has
    // arrived; a late frame of a passing size does not end it.
    if (m_frozen && !m_inLiveResize && (m_renderError || m_frame.size() == pixelSize()))
        m_frozen = false;
    const double elapsed = double(m_fpsClock.nsecsElapsed()) / 1e9;
    m_fpsClock.restart();
    // The rate is the inverse of the time between two collected frames: 20 ms gives 50, and a
    // pause of 2 s gives 0.5.
    if (elapsed > 0)
        m_framesPerSecond = 1 / elapsed;
    m_frameArrived = true;
}

void SceneView::drawOverlayText(QPainter& painter, const QString& text, bool centred)
{
    if (text.isEmpty())
        return;
    QFont font = painter.font();
    // One point below the widget's font, but at least 8. A font sized in pixels reports -1 points
    // and also ends at 8.
    font.setPointSizeF(std::max(8.0, font.pointSizeF() - 1));
    painter.setFont(font);
    const QRect box = centred ? rect().adjusted(16, 16, -16, -16) : QRect(8, height() - 28, width() - 16, 20);
    if (!centred) {
        // The figures lie over the model, so they get a dark patch fitted to the text; the centred
        // error lies on the plain background and picks black or white by its lightness.
        const QRect back = painter.fontMetrics().boundingRect(box, Qt::AlignLeft | Qt::AlignVCenter, text).adjusted(-4, -2, 4, 2);
        painter.fillRect(back, QColor(0, 0, 0, 150));
        painter.setPen(Qt::white);
    } else {
        painter.setPen(m_background.lightnessF() > 0.5 ? Qt::black : Qt::white);
    }
    painter.drawText(box, (centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextWordWrap, text);
}

void SceneView::resizeEvent(QResizeEvent* event)
{
    // The first resize event has no valid old size, so the initial layout does not count as a live
    // resize.
    const bool changed = event->size() != event->oldSize() && event->oldSize().isValid();
    if (changed) {
        if (!m_inLiveResize) {
            // The first change of a burst: the live resize begins, the last frame freezes.
            m_inLiveResize = true;
            // Saved only at the first change of a burst; at the second, m_samples is already 0 and
            // the real setting would be lost.
            m_samplesBeforeResize = m_samples;
            m_samples = 0;
        }
        // Without a visible image there is nothing to freeze, and paintEvent() keeps requesting
        // frames at the passing sizes.
        m_frozen = m_frozen || (m_scene && !m_frame.isNull() && isVisible());
        // Each change restarts the timer, so the burst ends only after a full delay without one.
        m_thawTimer.start();
    }
    QWidget::resizeEvent(event);
    if (m_pointOfView)
        CameraFraming::updateProjectionDirection(m_pointOfView->camera().get(), QSizeF(size()));
}

SceneVector3 SceneView::pivot() const
{
    if (!m_scene)
        return {};
    // Centre of the whole scene's box: corners (0, 0, 0) and (10, 20, 30) give (5, 10, 15).
    const SceneBox box = m_scene->rootNode()->boundingBox();
    return (box.min + box.max) * 0.5;
}

void SceneView::mousePressEvent(QMouseEvent* event)
{
    m_pressPosition = m_lastPosition = event->position();
    m_pressButton = event->button();
    m_dragged = false;
    event->accept();
}

void SceneView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF position = event->position();
    // Once set, this holds until the next press, so moving back to the starting point does not
    // turn a drag into a click.
    if ((position - m_pressPosition).manhattanLength() > clickSlopPixels)
        m_dragged = true;
    const QPointF delta = position - m_lastPosition;
    // Advanced even while the pointer is within the slop, so the camera does not jump by that
    // distance when the drag begins.
    m_lastPosition = position;
    if (!m_dragged || !m_allowsCameraControl || !m_pointOfView || !m_scene)
        return;
    SceneNode& camera = *m_pointOfView;
    // Shift is read at each move, so pressing or releasing it switches between panning and turning
    // within one drag.
    const bool pans = m_pressButton == Qt::MiddleButton || (event->modifiers() & Qt::ShiftModifier);
    if (pans) {
        const double distance = (camera.worldPosition() - pivot()).length();
        const double fov = camera.camera() ? camera.camera()->fieldOfView : 60;
        // The visible height at the pivot's distance, shared among the pixels, for a vertical
        // field of view; pi / 360 turns the full angle in degrees into half of it in radians.
        // Distance 10, 60 degrees and 600 pixels give about 0.019 units per pixel, so the pivot
        // follows the pointer.
        const double unitsPerPixel = 2 * distance * std::tan(fov * std::numbers::pi / 360) / std::max(1, height());
        const SceneVector3 move = camera.worldRight() * (-delta.x() * unitsPerPixel) + camera.worldUp() * (delta.y() * unitsPerPixel);
        camera.setWorldPosition(camera.worldPosition() + move);
    } else {
        constexpr double radiansPerPixel = std::numbers::pi / 360; // half a degree
        // Turns about the camera's own axes, so the horizon is not held level. A drag of 100
        // pixels is 50 degrees.
        const SceneQuaternion yaw = SceneQuaternion::fromAxisAngle(camera.worldUp(), -delta.x() * radiansPerPixel);
        const SceneQuaternion pitch = SceneQuaternion::fromAxisAngle(camera.worldRight(), -delta.y() * radiansPerPixel);
        rotateAbout(camera, pivot(), (yaw * pitch).normalized());
    }
    emit cameraMoved();
    setNeedsDisplay();
}

void SceneView::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs the left button both pressed and released, with no drag between.
    if (event->button() == Qt::LeftButton && m_pressButton == Qt::LeftButton && !m_dragged)
        emit clicked(event->position());
    m_pressButton = Qt::NoButton;
    event->accept();
}

void SceneView::wheelEvent(QWheelEvent* event)
{
    if (!m_allowsCameraControl || !m_pointOfView || !m_scene)
        return;
    const SceneBox box = m_scene->rootNode()->boundingBox();
    // Half the box's diagonal, with a floor so that the wheel still moves the camera in an empty
    // or tiny scene.
    const double radius = std::max((box.max - box.min).length() / 2, 0.01);
    const double notches = event->angleDelta().y() / 120.0;
    SceneNode& camera = *m_pointOfView;
    // Qt reports 120 per wheel notch, and each notch moves a tenth of the radius: 5 units for a
    // radius of 50. Half a notch from a finer wheel moves half as far.
    camera.setWorldPosition(camera.worldPosition() + camera.worldFront() * (notches * 0.1 * radius));
    emit cameraMoved();
    setNeedsDisplay();
    event->accept();
}
