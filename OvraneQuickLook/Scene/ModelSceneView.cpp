#include "Scene/ModelSceneView.h"

#include "Scene/DriverHeap.h"
#include "Scene/SceneFactory.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QPainterPath>
#include <QRegion>
#include <QSurfaceFormat>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace OvraneQuickLook {

namespace {

const char* vertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
uniform mat4 modelMatrix;
uniform mat4 viewProjection;
out vec3 worldPosition;
void main() {
    vec4 world = modelMatrix * vec4(position, 1.0);
    worldPosition = world.xyz;
    gl_Position = viewProjection * world;
}
)";

// Blinn shading with a directional key light and an ambient fill. Each face's normal comes from
// how the position changes across the screen, so the mesh needs no normals of its own (half
// the vertex data) and is flat-shaded as it should be; it is turned towards the camera, so the
// back of an open or inward-turned mesh is lit from its own side and never shows black. A
// wireframe line has no across-screen change: it takes the direction of the camera.
const char* fragmentShader = R"(#version 330 core
in vec3 worldPosition;
uniform vec3 diffuseColor;
uniform vec3 specularColor;
uniform float shininess;
uniform vec3 lightDirection;
uniform float keyIntensity;
uniform float ambientIntensity;
uniform vec3 cameraPosition;
out vec4 fragmentColor;
void main() {
    vec3 v = normalize(cameraPosition - worldPosition);
    vec3 across = cross(dFdx(worldPosition), dFdy(worldPosition));
    float size = length(across);
    vec3 n = size > 0.0 ? across / size : v;
    if (dot(n, v) < 0.0)
        n = -n;
    vec3 l = normalize(lightDirection);
    float diffuse = max(dot(n, l), 0.0) * keyIntensity;
    float specular = pow(max(dot(n, normalize(l + v)), 0.0), max(shininess * 128.0, 1.0)) * keyIntensity;
    vec3 color = diffuseColor * (ambientIntensity + diffuse) + specularColor * specular;
    fragmentColor = vec4(min(color, vec3(1.0)), 1.0);
}
)";

QVector3D rgb(const QColor& color)
{
    return {float(color.redF()), float(color.greenF()), float(color.blueF())};
}

QSurfaceFormat viewFormat()
{
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    format.setSamples(4);
    return format;
}

// The context made while the display was probed, waiting for the first view to take it.
std::mutex preparedMutex;
QOpenGLContext* preparedContext = nullptr;

std::unique_ptr<QOpenGLContext> takePreparedContext()
{
    const std::lock_guard lock(preparedMutex);
    return std::unique_ptr<QOpenGLContext>(std::exchange(preparedContext, nullptr));
}

} // namespace

// The native window the model is drawn in, with a context of its own. It draws the whole
// frame every time straight into its multisampled default framebuffer, and hands input to
// the view.
class ModelSceneView::Surface final : public QWindow {
public:
    explicit Surface(ModelSceneView& view) : view_(view)
    {
        setSurfaceType(QSurface::OpenGLSurface);
        setFormat(viewFormat());
    }

    QOpenGLContext* context() const { return context_.get(); }
    bool makeCurrent() { return context_ && context_->makeCurrent(this); }
    void doneCurrent()
    {
        if (context_)
            context_->doneCurrent();
    }

protected:
    void exposeEvent(QExposeEvent*) override { render(); }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest) {
            render();
            return true;
        }
        return QWindow::event(event);
    }
    void mousePressEvent(QMouseEvent* event) override { view_.mousePressEvent(event); }
    void mouseMoveEvent(QMouseEvent* event) override { view_.mouseMoveEvent(event); }
    void wheelEvent(QWheelEvent* event) override { view_.wheelEvent(event); }

private:
    void render()
    {
        if (!isExposed())
            return;
        if (!context_) {
            context_ = takePreparedContext();
            if (!context_) {
                context_ = std::make_unique<QOpenGLContext>();
                context_->setFormat(viewFormat());
                if (!context_->create())
                    return;
            }
        }
        if (!context_->makeCurrent(this))
            return;
        if (!initialized_) {
            initialized_ = true;
            view_.initializeGL();
        }
        view_.paintGL();
        context_->swapBuffers(this);
    }

    ModelSceneView& view_;
    std::unique_ptr<QOpenGLContext> context_;
    bool initialized_ = false;
};

void ModelSceneView::prepareToDraw(const PreviewScene& scene)
{
    // The framebuffers of a large window, the buffers of the model, and as much again for the
    // software rasteriser's binning of the runs the model is drawn in.
    const size_t geometryBytes = scene.geometry.positions.size() * sizeof(float) + scene.geometry.indices.size() * sizeof(uint32_t);
    constexpr size_t framebufferBytes = 48u << 20;
    constexpr size_t largest = 512u << 20;
    DriverHeap::reserve(std::min(framebufferBytes + 2 * geometryBytes, largest));
}

bool ModelSceneView::isSupported()
{
    // The context made here is the one the first view draws with: making it, beside the
    // window's set-up and the first read, is most of what the driver needs before a frame.
    static const bool supported = [] {
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(viewFormat());
        if (!context->create())
            return false;
        context->moveToThread(QCoreApplication::instance()->thread());
        const std::lock_guard lock(preparedMutex);
        preparedContext = context.release();
        return true;
    }();
    return supported;
}

ModelSceneView::ModelSceneView(PreviewScene scene, QWidget* parent) : QWidget(parent), scene_(std::move(scene))
{
    surface_ = new Surface(*this);
    surfaceContainer_ = QWidget::createWindowContainer(surface_, this);
    surfaceContainer_->setObjectName(QStringLiteral("sceneSurface"));
    setMinimumSize(380, 380);
    setAccessibleName(tr("Aperçu 3D interactif"));
    setAccessibleDescription(tr("Faites glisser pour faire pivoter le modèle et utilisez le défilement pour zoomer."));

    const QVector3D start = scene_.camera.position;
    distance_ = std::max(start.length(), 1e-6f);
    yaw_ = std::atan2(start.x(), start.z());
    pitch_ = std::asin(std::clamp(start.y() / distance_, -1.0f, 1.0f));

    picker_ = new QWidget(this);
    // Above the model's native window, the picker needs a native window of its own.
    picker_->setAttribute(Qt::WA_NativeWindow);
    picker_->setObjectName(QStringLiteral("renderModePicker"));
    picker_->setAccessibleName(tr("Mode de rendu"));
    picker_->setAttribute(Qt::WA_StyledBackground);
    picker_->setStyleSheet(QStringLiteral("#renderModePicker { background: palette(window); border-radius: 10px; }"));
    auto* layout = new QHBoxLayout(picker_);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);
    pickerButtons_ = new QButtonGroup(picker_);
    pickerButtons_->setExclusive(true);
    for (const MeshRenderMode mode : MeshRenderModes::allCases) {
        auto* button = new QToolButton(picker_);
        button->setObjectName(MeshRenderModes::rawValue(mode));
        button->setText(MeshRenderModes::label(mode));
        button->setIcon(QIcon::fromTheme(mode == MeshRenderMode::surface ? QStringLiteral("draw-cuboid")
                                                                          : QStringLiteral("draw-triangle")));
        button->setToolButtonStyle(button->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setChecked(mode == renderMode_);
        button->setAutoRaise(true);
        pickerButtons_->addButton(button, static_cast<int>(mode));
        layout->addWidget(button);
    }
    connect(pickerButtons_, &QButtonGroup::idClicked, this,
            [this](int id) { setRenderMode(static_cast<MeshRenderMode>(id)); });
    picker_->adjustSize();
    updateProjectionDirection();
}

ModelSceneView::~ModelSceneView()
{
    // The surface and its context go with the container, after this object's members: the
    // GL objects are released now, while the context is still there.
    releaseGL();
}

void ModelSceneView::releaseGL()
{
    QOpenGLContext* context = surface_->context();
    if (!context || !context->isValid())
        return;
    surface_->makeCurrent();
    program_.reset();
    vertexArray_.destroy();
    positions_.destroy();
    indices_.destroy();
    uploadedIndices_ = 0;
    surface_->doneCurrent();
}

void ModelSceneView::setRenderMode(MeshRenderMode mode)
{
    if (mode == renderMode_)
        return;
    renderMode_ = mode;
    SceneFactory::applyRenderMode(scene_, mode);
    if (QAbstractButton* button = pickerButtons_->button(static_cast<int>(mode)))
        button->setChecked(true);
    surface_->requestUpdate();
    emit renderModeChanged(mode);
}

void ModelSceneView::grabNextModelFrame(std::function<void(const QImage&)> receiver)
{
    frameReceiver_ = std::move(receiver);
    surface_->requestUpdate();
}

QImage ModelSceneView::grabFramebuffer()
{
    QOpenGLContext* context = surface_->context();
    if (!context || !context->isValid())
        return {};
    surface_->makeCurrent();
    drawFrame();
    QImage frame = readFrame();
    surface_->doneCurrent();
    return frame;
}

QImage ModelSceneView::readFrame()
{
    // Reading the window's multisampled framebuffer resolves its samples.
    auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(surface_->context());
    const qreal ratio = surface_->devicePixelRatio();
    const int width = qRound(surface_->width() * ratio);
    const int height = qRound(surface_->height() * ratio);
    if (!gl || width <= 0 || height <= 0)
        return {};
    QImage frame(width, height, QImage::Format_RGBA8888);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
    frame.mirror(false, true);
    frame.setDevicePixelRatio(ratio);
    return frame.convertToFormat(QImage::Format_RGB32);
}

void ModelSceneView::updateProjectionDirection()
{
    // The 45° field of view spans the narrower side of the view.
    scene_.camera.projectionDirection = height() > width() ? PreviewCamera::ProjectionDirection::horizontal
                                                           : PreviewCamera::ProjectionDirection::vertical;
}

QMatrix4x4 ModelSceneView::projectionMatrix() const
{
    const float aspect = height() > 0 ? float(width()) / float(height()) : 1.0f;
    float fovY = scene_.camera.fieldOfViewDegrees;
    if (scene_.camera.projectionDirection == PreviewCamera::ProjectionDirection::horizontal) {
        const float half = qDegreesToRadians(fovY / 2);
        fovY = qRadiansToDegrees(2 * std::atan(std::tan(half) / aspect));
    }
    QMatrix4x4 projection;
    projection.perspective(fovY, aspect, scene_.camera.nearDistance, scene_.camera.farDistance);
    return projection;
}

QMatrix4x4 ModelSceneView::viewMatrix() const
{
    const QVector3D eye(distance_ * std::cos(pitch_) * std::sin(yaw_), distance_ * std::sin(pitch_),
                        distance_ * std::cos(pitch_) * std::cos(yaw_));
    QMatrix4x4 view;
    view.lookAt(eye, {0, 0, 0}, {0, 1, 0});
    return view;
}

QMatrix4x4 ModelSceneView::modelMatrix() const
{
    QMatrix4x4 model;
    model.rotate(qRadiansToDegrees(scene_.container.eulerX), 1, 0, 0);
    model.translate(scene_.model.position);
    return model;
}

void ModelSceneView::initializeGL()
{
    // Without a usable context (no GL on this display) the view stays an empty surface.
    QOpenGLContext* context = surface_->context();
    if (!context || !context->isValid())
        return;
    program_ = std::make_unique<QOpenGLShaderProgram>();
    program_->addShaderFromSourceCode(QOpenGLShader::Vertex, vertexShader);
    program_->addShaderFromSourceCode(QOpenGLShader::Fragment, fragmentShader);
    if (!program_->link()) {
        qWarning("ovrane-preview: shaders did not link: %s", qPrintable(program_->log()));
        program_.reset();
        return;
    }
    vertexArray_.create();
    vertexArray_.bind();
    const auto bytes = [](const auto& v) { return int(v.size() * sizeof(v[0])); };
    positions_.create();
    positions_.bind();
    positions_.allocate(scene_.geometry.positions.data(), bytes(scene_.geometry.positions));
    program_->enableAttributeArray(0);
    program_->setAttributeBuffer(0, GL_FLOAT, 0, 3);
    indices_.create();
    indices_.bind();
    indices_.allocate(scene_.geometry.indices.data(), bytes(scene_.geometry.indices));
    vertexArray_.release();
    uploadedIndices_ = int(scene_.geometry.indices.size());
}

void ModelSceneView::paintGL()
{
    QOpenGLContext* context = surface_->context();
    if (!context || !context->isValid())
        return;
    drawFrame();
    // Read before the buffers are swapped, the frame just drawn is taken as it is shown.
    if (frameReceiver_)
        std::exchange(frameReceiver_, nullptr)(readFrame());
}

void ModelSceneView::drawFrame()
{
    auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(surface_->context());
    if (!gl)
        return;
    const qreal ratio = surface_->devicePixelRatio();
    gl->glViewport(0, 0, qRound(surface_->width() * ratio), qRound(surface_->height() * ratio));
    const QColor background = scene_.background;
    gl->glClearColor(background.redF(), background.greenF(), background.blueF(), 1);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (program_ && uploadedIndices_ > 0)
        drawModel(*gl);
}

void ModelSceneView::drawModel(QOpenGLFunctions_3_3_Core& gl)
{
    gl.glEnable(GL_DEPTH_TEST);
    const PreviewMaterial material = scene_.material.value_or(PreviewMaterial{Qt::lightGray, Qt::black, 0, true, scene_.modelFillMode});
    if (material.doubleSided)
        gl.glDisable(GL_CULL_FACE);
    else
        gl.glEnable(GL_CULL_FACE);
    gl.glPolygonMode(GL_FRONT_AND_BACK, scene_.modelFillMode == MeshRenderMode::wireframe ? GL_LINE : GL_FILL);

    const QMatrix4x4 view = viewMatrix();
    program_->bind();
    program_->setUniformValue("modelMatrix", modelMatrix());
    program_->setUniformValue("viewProjection", projectionMatrix() * view);
    program_->setUniformValue("diffuseColor", rgb(material.diffuse));
    program_->setUniformValue("specularColor", rgb(material.specular));
    program_->setUniformValue("shininess", material.shininess);
    program_->setUniformValue("lightDirection", scene_.keyLight.position);
    program_->setUniformValue("keyIntensity", scene_.keyLight.intensity / 1000.0f);
    program_->setUniformValue("ambientIntensity", scene_.ambientLight.intensity / 1000.0f);
    program_->setUniformValue("cameraPosition", view.inverted().map(QVector3D(0, 0, 0)));
    vertexArray_.bind();
    // Large meshes go in flushed runs: a software rasteriser then bins one run at a time and
    // reuses that memory, instead of touching fresh memory for every triangle of the model.
    constexpr GLsizei indicesPerRun = 3 * 16384;
    for (GLsizei first = 0; first < uploadedIndices_; first += indicesPerRun) {
        const GLsizei count = std::min(indicesPerRun, uploadedIndices_ - first);
        gl.glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                          reinterpret_cast<const void*>(std::uintptr_t(first) * sizeof(GLuint)));
        if (first + count < uploadedIndices_)
            gl.glFlush();
    }
    vertexArray_.release();
    program_->release();
    gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void ModelSceneView::mousePressEvent(QMouseEvent* event)
{
    lastMouse_ = event->position().toPoint();
}

void ModelSceneView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint delta = event->position().toPoint() - lastMouse_;
    lastMouse_ = event->position().toPoint();
    yaw_ -= float(delta.x()) * 0.01f;
    pitch_ = std::clamp(pitch_ + float(delta.y()) * 0.01f, -1.55f, 1.55f);
    surface_->requestUpdate();
}

void ModelSceneView::wheelEvent(QWheelEvent* event)
{
    const float steps = float(event->angleDelta().y()) / 120.0f;
    const float lowest = scene_.camera.nearDistance * 2;
    const float highest = scene_.camera.farDistance / 2;
    distance_ = std::clamp(distance_ * std::pow(0.9f, steps), lowest, std::max(lowest, highest));
    surface_->requestUpdate();
}

void ModelSceneView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    surfaceContainer_->setGeometry(rect());
    updateProjectionDirection();
    placePicker();
}

void ModelSceneView::placePicker()
{
    picker_->adjustSize();
    picker_->move(width() - picker_->width() - 12, 12);
    // A native window has no transparent corners: the mask rounds them.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(picker_->rect()), 10, 10);
    picker_->setMask(QRegion(outline.toFillPolygon().toPolygon()));
    picker_->raise();
}

} // namespace OvraneQuickLook
