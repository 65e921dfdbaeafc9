#include "Preview/SceneView.h"

#include "Logging/Log.h"
#include "Preview/CameraFraming.h"
#include "Render/OffscreenRenderer.h"
#include "Render/SceneHandover.h"
#include "SceneGraph/SceneHitTest.h"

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
        update();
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
}

SceneView::~SceneView()
{
    releaseGL();
}

void SceneView::releaseGL()
{
    if (!m_renderer || !context())
        return;
    makeCurrent();
    m_multisampled.reset();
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
    update();
}

void SceneView::setPointOfView(std::shared_ptr<SceneNode> node)
{
    m_pointOfView = std::move(node);
    update();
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
    update();
}

void SceneView::setAntialiasingSamples(int samples)
{
    m_samples = std::max(samples, 0);
    m_samplesBeforeResize = m_samples;
    update();
}

GpuBufferCache::Statistics SceneView::bufferStatistics() const
{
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
    if (m_scene && m_pointOfView) {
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
    const double elapsed = double(m_fpsClock.nsecsElapsed()) / 1e9;
    m_fpsClock.restart();
    if (elapsed > 0)
        m_framesPerSecond = 1 / elapsed;
    if (m_showsStatistics) {
        const QLocale locale;
        drawOverlayText(QStringLiteral("%1 ips · %2 ms · %3 triangles · %4 lignes · %5 appels")
                            .arg(locale.toString(m_framesPerSecond, 'f', 0), locale.toString(m_frameMilliseconds, 'f', 1),
                                 locale.toString(qlonglong(m_statistics.triangles)),
                                 locale.toString(qlonglong(m_statistics.lines)), locale.toString(m_statistics.drawCalls)),
                        false);
    }
    emit frameRendered();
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
    update();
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
    update();
    event->accept();
}
