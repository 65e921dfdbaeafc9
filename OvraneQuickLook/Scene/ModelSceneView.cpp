#include "Scene/ModelSceneView.h"

#include "Scene/SceneFactory.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QSurfaceFormat>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cstdint>

#include <algorithm>
#include <cmath>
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

} // namespace

bool ModelSceneView::isSupported()
{
    static const bool supported = [] {
        QOpenGLContext context;
        return context.create();
    }();
    return supported;
}

ModelSceneView::ModelSceneView(PreviewScene scene, QWidget* parent) : QOpenGLWidget(parent), scene_(std::move(scene))
{
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    format.setSamples(4);
    setFormat(format);
    setMinimumSize(380, 380);
    setAccessibleName(tr("Aperçu 3D interactif"));
    setAccessibleDescription(tr("Faites glisser pour faire pivoter le modèle et utilisez le défilement pour zoomer."));

    const QVector3D start = scene_.camera.position;
    distance_ = std::max(start.length(), 1e-6f);
    yaw_ = std::atan2(start.x(), start.z());
    pitch_ = std::asin(std::clamp(start.y() / distance_, -1.0f, 1.0f));

    picker_ = new QWidget(this);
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
    // The base class destroys the context after this object's members are gone: its signal
    // must not reach releaseGL then.
    if (context())
        disconnect(context(), nullptr, this, nullptr);
    releaseGL();
}

void ModelSceneView::releaseGL()
{
    if (!context())
        return;
    makeCurrent();
    program_.reset();
    vertexArray_.destroy();
    positions_.destroy();
    indices_.destroy();
    uploadedIndices_ = 0;
    doneCurrent();
}

void ModelSceneView::setRenderMode(MeshRenderMode mode)
{
    if (mode == renderMode_)
        return;
    renderMode_ = mode;
    SceneFactory::applyRenderMode(scene_, mode);
    if (QAbstractButton* button = pickerButtons_->button(static_cast<int>(mode)))
        button->setChecked(true);
    update();
    emit renderModeChanged(mode);
}

void ModelSceneView::grabNextModelFrame(std::function<void(const QImage&)> receiver)
{
    frameReceiver_ = std::move(receiver);
    update();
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
    if (!context() || !context()->isValid())
        return;
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &ModelSceneView::releaseGL, Qt::UniqueConnection);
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
    const auto bytes = [](const auto& v) { return int(v.size() * sizeof(float)); };
    positions_.create();
    positions_.bind();
    positions_.allocate(scene_.geometry.positions.data(), bytes(scene_.geometry.positions));
    program_->enableAttributeArray(0);
    program_->setAttributeBuffer(0, GL_FLOAT, 0, 3);
    indices_.create();
    indices_.bind();
    indices_.allocate(scene_.geometry.indices.data(), int(scene_.geometry.indices.size() * sizeof(uint32_t)));
    vertexArray_.release();
    uploadedIndices_ = int(scene_.geometry.indices.size());
}

void ModelSceneView::resizeGL(int, int)
{
    updateProjectionDirection();
}

void ModelSceneView::paintGL()
{
    if (!context() || !context()->isValid())
        return;
    auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context());
    if (!gl)
        return;
    const QColor background = scene_.background;
    gl->glClearColor(background.redF(), background.greenF(), background.blueF(), 1);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (program_ && uploadedIndices_ > 0)
        drawModel(*gl);
    // Read inside the painting, the frame just drawn is taken as it is, not drawn again.
    if (frameReceiver_)
        std::exchange(frameReceiver_, nullptr)(grabFramebuffer());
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
    constexpr GLsizei indicesPerRun = 3 * 65536;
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
    update();
}

void ModelSceneView::wheelEvent(QWheelEvent* event)
{
    const float steps = float(event->angleDelta().y()) / 120.0f;
    const float lowest = scene_.camera.nearDistance * 2;
    const float highest = scene_.camera.farDistance / 2;
    distance_ = std::clamp(distance_ * std::pow(0.9f, steps), lowest, std::max(lowest, highest));
    update();
}

void ModelSceneView::resizeEvent(QResizeEvent* event)
{
    QOpenGLWidget::resizeEvent(event);
    updateProjectionDirection();
    placePicker();
}

void ModelSceneView::placePicker()
{
    picker_->adjustSize();
    picker_->move(width() - picker_->width() - 12, 12);
    picker_->raise();
}

} // namespace OvraneQuickLook
