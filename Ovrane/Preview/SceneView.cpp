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
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace {

// The frozen picture over the view during a resize: the view's background, and the last
// frame at full height, at its own aspect ratio, centred horizontally.
class FrozenCover : public QWidget {
public:
    FrozenCover(QWidget* parent, QColor background, QImage picture, double aspect)
        : QWidget(parent), m_background(background), m_picture(std::move(picture)), m_aspect(aspect)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_background);
        const double h = height();
        const double w = m_aspect * h;
        painter.drawImage(QRectF((width() - w) / 2, 0, w, h), m_picture);
    }

private:
    QColor m_background;
    QImage m_picture;
    double m_aspect;
};

class SceneViewAccessible : public QAccessibleWidget {
public:
    explicit SceneViewAccessible(SceneView* view) : QAccessibleWidget(view, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return view()->accessibleValue();
        return QAccessibleWidget::text(t);
    }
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
                return;
            }
    }

private:
    SceneView* view() const { return static_cast<SceneView*>(widget()); }
};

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

SceneView::SceneView(QWidget* parent) : QOpenGLWidget(parent)
{
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleFactory), true);
    (void)factoryInstalled;
    QSurfaceFormat format = OffscreenRenderer::defaultFormat();
    format.setSamples(0); // multisampling happens in the view's own framebuffer
    setFormat(format);
    setMouseTracking(false);
    setFocusPolicy(Qt::ClickFocus);
    m_thawTimer.setSingleShot(true);
    m_thawTimer.setInterval(thawDelayMilliseconds);
    m_coverRemovalTimer.setSingleShot(true);
    m_coverRemovalTimer.setInterval(coverRemovalDelayMilliseconds);
    connect(&m_thawTimer, &QTimer::timeout, this, [this] {
        // The burst is over: back to the antialiased drawing, rendered under the cover.
        m_inLiveResize = false;
        m_samples = m_samplesBeforeResize;
        setNeedsDisplay();
        m_coverRemovalTimer.start();
    });
    connect(&m_coverRemovalTimer, &QTimer::timeout, this, [this] {
        if (m_inLiveResize)
            return;
        delete m_cover;
        m_cover = nullptr;
        m_frozenPicture = QImage();
    });
    m_fpsClock.start();
    m_arrivalPoll.setInterval(4);
    connect(&m_arrivalPoll, &QTimer::timeout, this, &SceneView::collectFrame);
}

SceneView::~SceneView()
{
    releaseGL();
    m_drawer.reset(); // draws what is queued, then ends its thread
}

void SceneView::releaseGL()
{
    if (!m_renderer || !context())
        return;
    makeCurrent();
    m_multisampled.reset();
    m_presented.reset();
    m_renderer->releaseResources();
    m_renderer.reset();
    doneCurrent();
}

void SceneView::setScene(std::optional<Scene> scene)
{
    m_scene.reset();
    m_pointOfView.reset();
    if (scene)
        m_scene = SceneHandover::withOwnMaterials(*scene);
    m_drawsOffThread = m_scene && SceneTreeWalks::triangleCount(*m_scene->rootNode()) >= offThreadTriangleCount;
    m_drawnFrame = QImage();
    setNeedsDisplay();
}

void SceneView::setNeedsDisplay()
{
    m_needsFrame = true;
    update();
}

void SceneView::setPointOfView(std::shared_ptr<SceneNode> node)
{
    m_pointOfView = std::move(node);
    setNeedsDisplay();
}

void SceneView::setShowsStatistics(bool shows)
{
    if (m_showsStatistics == shows)
        return;
    m_showsStatistics = shows;
    update();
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
    m_samplesBeforeResize = m_samples;
    setNeedsDisplay();
}

GpuBufferCache::Statistics SceneView::bufferStatistics() const
{
    if (m_drawsOffThread)
        return m_drawer ? m_drawer->statistics().buffers : GpuBufferCache::Statistics{};
    return m_renderer ? m_renderer->bufferStatistics() : GpuBufferCache::Statistics{};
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
    const SceneVector3 offset = camera.worldPosition() - pivot;
    const SceneQuaternion orientation = rotation * camera.worldOrientation();
    camera.setWorldPosition(pivot + rotation.rotate(offset));
    camera.setWorldOrientation(orientation);
}

void SceneView::setAccessibleTexts(const QString& label, const QString& help, const QString& value)
{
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

void SceneView::initializeGL()
{
    m_renderError.reset();
    m_renderer = std::make_unique<SceneRenderer>();
    if (auto ready = m_renderer->initialize(); !ready) {
        m_renderError = ready.error();
        OVRANE_LOG_WARNING("render") << "scene view cannot draw:" << ready.error().detail;
        m_renderer.reset();
    }
    // The context may go (the widget moved to another window): free what belongs to it.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &SceneView::releaseGL, Qt::UniqueConnection);
}

void SceneView::paintGL()
{
    QOpenGLExtraFunctions* gl = context()->extraFunctions();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(std::max(1, int(std::lround(width() * ratio))), std::max(1, int(std::lround(height() * ratio))));
    gl->glClearColor(float(m_background.redF()), float(m_background.greenF()), float(m_background.blueF()), 1);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (!m_renderer) {
        drawOverlayText(m_renderError ? m_renderError->description() : QString(), true);
        return;
    }
    // A frame drawn off the thread counts as rendered when it is first shown.
    bool rendered = true;
    if (m_scene && m_pointOfView && m_drawsOffThread) {
        paintOffThread(pixels);
        rendered = m_frameArrived;
        m_frameArrived = false;
    } else if (m_scene && m_pointOfView) {
        QElapsedTimer timer;
        timer.start();
        const int samples = m_samples > 1 ? m_samples : 0;
        if (!m_multisampled || m_multisampled->size() != pixels || m_multisampled->format().samples() != samples) {
            QOpenGLFramebufferObjectFormat format;
            format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
            format.setSamples(samples);
            m_multisampled = std::make_unique<QOpenGLFramebufferObject>(pixels, format);
        }
        m_multisampled->bind();
        SceneRenderer::Frame frame;
        frame.pixelSize = pixels;
        frame.background = sceneColorOf(m_background);
        auto drawn = m_renderer->render(*m_scene, *m_pointOfView, frame);
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_multisampled->handle());
        gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
        gl->glBlitFramebuffer(0, 0, pixels.width(), pixels.height(), 0, 0, pixels.width(), pixels.height(),
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
        if (!drawn) {
            m_renderError = drawn.error();
            m_statistics = {};
            drawOverlayText(drawn.error().description(), true);
            return;
        }
        m_renderError.reset();
        m_statistics = *drawn;
        m_frameMilliseconds = double(timer.nsecsElapsed()) / 1e6;
    } else {
        m_statistics = {};
    }
    if (rendered) {
        const double elapsed = double(m_fpsClock.nsecsElapsed()) / 1e9;
        m_fpsClock.restart();
        if (elapsed > 0)
            m_framesPerSecond = 1 / elapsed;
    }
    if (m_showsStatistics) {
        const QLocale locale;
        drawOverlayText(QStringLiteral("%1 ips · %2 ms · %3 triangles · %4 lignes · %5 appels")
                            .arg(locale.toString(m_framesPerSecond, 'f', 0), locale.toString(m_frameMilliseconds, 'f', 1),
                                 locale.toString(qlonglong(m_statistics.triangles)),
                                 locale.toString(qlonglong(m_statistics.lines)), locale.toString(m_statistics.drawCalls)),
                        false);
    }
    if (rendered)
        emit frameRendered();
}

void SceneView::paintOffThread(QSize pixels)
{
    if (!m_drawnFrame.isNull() && m_drawnFrame.size() != pixels)
        m_needsFrame = true;
    if (m_needsFrame && !m_inFlight.valid())
        requestFrame(pixels);
    if (m_renderError) {
        drawOverlayText(m_renderError->description(), true);
        return;
    }
    if (m_drawnFrame.isNull())
        return; // the background until the first frame is drawn
    // The frame goes into a texture once, when it arrives, and is blitted at every paint.
    QOpenGLExtraFunctions* gl = context()->extraFunctions();
    const QSize size = m_drawnFrame.size();
    if (!m_presented || m_presented->size() != size) {
        m_presented = std::make_unique<QOpenGLFramebufferObject>(size);
        m_presentedIsCurrent = false;
    }
    if (!m_presentedIsCurrent) {
        const QImage frame = m_drawnFrame.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        gl->glBindTexture(GL_TEXTURE_2D, m_presented->texture());
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, frame.constBits());
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        m_presentedIsCurrent = true;
    }
    // The image's first row is the top one: turned over on the way.
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_presented->handle());
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
    gl->glBlitFramebuffer(0, 0, size.width(), size.height(), 0, pixels.height(), pixels.width(), 0, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
}

void SceneView::requestFrame(QSize pixels)
{
    if (!m_drawer)
        m_drawer = std::make_unique<OffscreenRenderer>(OffscreenRenderer::defaultFormat(), 65'536); // on the GUI thread
    // The thread draws copies: the view's materials, nodes and camera change on this thread.
    Scene copy = SceneHandover::withOwnMaterials(*m_scene);
    auto camera = SceneNode::make();
    if (m_pointOfView->camera())
        camera->setCamera(std::make_shared<SceneCamera>(*m_pointOfView->camera()));
    camera->setTransform(m_pointOfView->worldTransform());
    const int samples = m_samples > 1 ? m_samples : 0;
    m_inFlight = m_drawer->render({std::move(copy), std::move(camera), pixels.width(), pixels.height(), samples,
                                   sceneColorOf(m_background)});
    m_inFlightClock.start();
    m_needsFrame = false;
    m_arrivalPoll.start();
}

void SceneView::collectFrame()
{
    if (!m_inFlight.valid()) {
        m_arrivalPoll.stop();
        return;
    }
    if (m_inFlight.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    m_arrivalPoll.stop();
    auto reply = m_inFlight.get();
    m_frameMilliseconds = double(m_inFlightClock.nsecsElapsed()) / 1e6;
    if (!m_drawsOffThread)
        return; // the scene changed meanwhile to one drawn here
    if (reply) {
        m_drawnFrame = std::move(reply).value();
        m_presentedIsCurrent = false;
        m_renderError.reset();
        m_statistics = m_drawer->statistics().frame;
    } else {
        m_renderError = reply.error();
        m_statistics = {};
    }
    m_frameArrived = true;
    update(); // shows it, and asks for the next frame when something changed meanwhile
}

void SceneView::drawOverlayText(const QString& text, bool centred)
{
    if (text.isEmpty())
        return;
    QPainter painter(this);
    QFont font = painter.font();
    font.setPointSizeF(std::max(8.0, font.pointSizeF() - 1));
    painter.setFont(font);
    const QRect box = centred ? rect().adjusted(16, 16, -16, -16) : QRect(8, height() - 28, width() - 16, 20);
    if (!centred) {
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
    const bool changed = event->size() != event->oldSize() && event->oldSize().isValid();
    if (changed) {
        if (!m_inLiveResize) {
            // The first change of a burst: the live resize begins.
            m_inLiveResize = true;
            m_samplesBeforeResize = m_samples;
            m_samples = 0;
            m_coverRemovalTimer.stop();
        }
        freezeForResize();
    }
    QOpenGLWidget::resizeEvent(event);
    if (m_pointOfView)
        CameraFraming::updateProjectionDirection(m_pointOfView->camera().get(), QSizeF(size()));
    layoutFrozenCover();
    if (changed)
        scheduleThaw();
}

void SceneView::freezeForResize()
{
    if (m_cover || !m_scene || width() <= 0 || height() <= 0 || !isVisible())
        return;
    m_frozenPicture = grabFramebuffer();
    m_frozenAspectRatio = double(width()) / double(height());
    auto* cover = new FrozenCover(this, m_background, m_frozenPicture, m_frozenAspectRatio);
    m_cover = cover;
    cover->setGeometry(rect());
    cover->show();
    cover->raise();
}

void SceneView::layoutFrozenCover()
{
    if (m_cover)
        m_cover->setGeometry(rect());
}

void SceneView::scheduleThaw()
{
    if (!m_cover && !m_inLiveResize)
        return;
    m_coverRemovalTimer.stop();
    m_thawTimer.start();
}

SceneVector3 SceneView::pivot() const
{
    if (!m_scene)
        return {};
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
    if ((position - m_pressPosition).manhattanLength() > clickSlopPixels)
        m_dragged = true;
    const QPointF delta = position - m_lastPosition;
    m_lastPosition = position;
    if (!m_dragged || !m_allowsCameraControl || !m_pointOfView || !m_scene)
        return;
    SceneNode& camera = *m_pointOfView;
    const bool pans = m_pressButton == Qt::MiddleButton || (event->modifiers() & Qt::ShiftModifier);
    if (pans) {
        const double distance = (camera.worldPosition() - pivot()).length();
        const double fov = camera.camera() ? camera.camera()->fieldOfView : 60;
        const double unitsPerPixel = 2 * distance * std::tan(fov * std::numbers::pi / 360) / std::max(1, height());
        const SceneVector3 move = camera.worldRight() * (-delta.x() * unitsPerPixel) + camera.worldUp() * (delta.y() * unitsPerPixel);
        camera.setWorldPosition(camera.worldPosition() + move);
    } else {
        constexpr double radiansPerPixel = std::numbers::pi / 360; // half a degree
        const SceneQuaternion yaw = SceneQuaternion::fromAxisAngle(camera.worldUp(), -delta.x() * radiansPerPixel);
        const SceneQuaternion pitch = SceneQuaternion::fromAxisAngle(camera.worldRight(), -delta.y() * radiansPerPixel);
        rotateAbout(camera, pivot(), (yaw * pitch).normalized());
    }
    emit cameraMoved();
    setNeedsDisplay();
}

void SceneView::mouseReleaseEvent(QMouseEvent* event)
{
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
    const double radius = std::max((box.max - box.min).length() / 2, 0.01);
    const double notches = event->angleDelta().y() / 120.0;
    SceneNode& camera = *m_pointOfView;
    camera.setWorldPosition(camera.worldPosition() + camera.worldFront() * (notches * 0.1 * radius));
    emit cameraMoved();
    setNeedsDisplay();
    event->accept();
}
