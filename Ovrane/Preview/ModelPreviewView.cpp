#include "Preview/ModelPreviewView.h"

#include "Concurrency/BackgroundPriority.h"
#include "Concurrency/WorkPools.h"
#include "Geometry/MeshInspector.h"
#include "ModelFiles/SceneLoader.h"
#include "Preview/ClippingPlaneRenderer.h"
#include "Preview/MeasurementOverlay.h"
#include "Preview/MeshPicking.h"
#include "Preview/PreviewCamera.h"
#include "Preview/SceneView.h"
#include "Preview/WireframeOverlay.h"
#include "Resources/AppResources.h"
#include "SceneGraph/SceneHitTest.h"
#include "Services/AppSceneLoading.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>

ModelPreviewView::ModelPreviewView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SceneView(this);
    m_view->setObjectName(QStringLiteral("preview.scene"));
    m_view->setAllowsCameraControl(true);
    layout->addWidget(m_view);
    connect(m_view, &SceneView::clicked, this, &ModelPreviewView::handleClick);
    installActions();
}

ModelPreviewView::~ModelPreviewView()
{
    m_loadCancellation.cancel();
}

QColor ModelPreviewView::backgroundColor(const SceneDisplayOptions& options, bool dark)
{
    if (options.useNeutralBackground)
        return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1);
    if (dark)
        return QColor::fromRgbF(0.08f, 0.08f, 0.08f, 1);
    return Qt::white;
}

void ModelPreviewView::updateView(const Inputs& inputs)
{
    m_inputs = inputs;
    auto& c = m_coordinator;
    const bool first = !m_updatedOnce;
    m_updatedOnce = true;

    // Reload: another object, a first load, or a relinked file.
    const std::optional<QString> id = inputs.object ? inputs.object->identifier : std::nullopt;
    const std::optional<int> revision = inputs.object ? std::optional<int>(inputs.object->fileRevision) : std::nullopt;
    // Without an object there is nothing to read again until one comes.
    const bool current = c.hasLoaded && c.loadedObjectID == id && c.loadedFileRevision == revision
        && (revision.has_value() || !inputs.object);
    if (first || !current)
        startLoad();

    m_view->setShowsStatistics(inputs.displayOptions.showStatistics);
    m_view->setBackgroundColor(backgroundColor(inputs.displayOptions, inputs.darkColorScheme));
    Scene* scene = m_view->scene();
    if (scene)
        if (auto box = scene->rootNode()->childNode(PreviewCamera::selectionBoundingBoxName))
            box->setHidden(!inputs.displayOptions.showBoundingBox);

    applyWireframe();

    if (scene && (!c.lastClippingOptions || *c.lastClippingOptions != inputs.clippingOptions)) {
        c.lastClippingOptions = inputs.clippingOptions;
        ClippingPlaneRenderer::apply(inputs.clippingOptions, *scene);
    }

    if (scene && (!c.lastMeasurementState || *c.lastMeasurementState != inputs.measurementState)) {
        c.lastMeasurementState = inputs.measurementState;
        MeasurementOverlay::updateMeasurementOverlay(inputs.measurementState, *scene);
        // The new markers and segments are cut by the plane at once, not at its next change.
        if (c.lastClippingOptions)
            ClippingPlaneRenderer::apply(*c.lastClippingOptions, *scene);
    }

    if (inputs.cameraResetTrigger != c.lastCameraResetTrigger) {
        c.lastCameraResetTrigger = inputs.cameraResetTrigger;
        PreviewCamera::recentreCamera(*m_view);
    }
    if (inputs.zoomInTrigger != c.lastZoomInTrigger) {
        c.lastZoomInTrigger = inputs.zoomInTrigger;
        PreviewCamera::zoomCamera(*m_view, true);
    }
    if (inputs.zoomOutTrigger != c.lastZoomOutTrigger) {
        c.lastZoomOutTrigger = inputs.zoomOutTrigger;
        PreviewCamera::zoomCamera(*m_view, false);
    }
    if (inputs.orbitTrigger.serial != c.lastOrbitSerial) {
        c.lastOrbitSerial = inputs.orbitTrigger.serial;
        PreviewCamera::orbitCamera(*m_view, inputs.orbitTrigger.direction);
    }
    m_view->setNeedsDisplay();
    refreshAccessibility();
}

void ModelPreviewView::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit loadingChanged(loading);
}

Result<SendableSceneBox, SceneLoadingError> ModelPreviewView::loadScene(const QString& path, ModelFileFormat format,
                                                                           bool analyzingMesh,
                                                                           const CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        return fail(SceneLoadingError::cancelled());
    auto parts = AppSceneLoading::sharedSceneLoader().loadParts(path, format, cancellation);
    if (!parts)
        return fail(parts.error());
    Scene scene = SceneLoader::makeScene(*parts);
    if (cancellation.isCancelled())
        return fail(SceneLoadingError::cancelled());
    // The hit-test hierarchy is built here, so the first click answers at once.
    SceneHitTest::prepare(*scene.rootNode());
    SendableSceneBox box{std::move(scene), std::nullopt};
    if (analyzingMesh) {
        // The topology comes from the mesh just loaded, so the analysis service finds the
        // full analysis here and never reads the file a second time for it.
        auto inspection = MeshInspector::inspect(*parts, MeshInspector::withTopology, cancellation);
        if (!inspection)
            return fail(SceneLoadingError::cancelled());
        box.analysis = *inspection;
    }
    return box;
}

void ModelPreviewView::startLoad()
{
    auto& c = m_coordinator;
    c.hasLoaded = true;
    c.loadedObjectID = m_inputs.object ? m_inputs.object->identifier : std::nullopt;
    c.loadedFileRevision = m_inputs.object ? std::optional<int>(m_inputs.object->fileRevision) : std::nullopt;
    c.isLoadingScene = true;
    c.lastClippingOptions.reset();
    c.lastMeasurementState.reset();
    m_loadCancellation.cancel();
    m_loadCancellation = CancellationSource();

    const std::uint64_t serial = ++m_loadSerial;
    const std::optional<QString> id = c.loadedObjectID;
    const CancellationToken cancellation = m_loadCancellation.token();
    const std::optional<PreviewObject> object = m_inputs.object;
    const bool analyzing = m_inputs.needsMeshAnalysis;
    setLoading(true);

    // Applies an outcome on the GUI thread, only for the load still current.
    QPointer<ModelPreviewView> self(this);
    auto deliver = [self, serial, id, cancellation](std::shared_ptr<Result<SendableSceneBox, SceneLoadingError>> outcome) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, serial, id, cancellation, outcome] {
                if (!self)
                    return;
                ModelPreviewView& view = *self;
                auto& c = view.m_coordinator;
                const bool current = c.loadedObjectID == id;
                if (cancellation.isCancelled() || serial != view.m_loadSerial) {
                    if (current && serial == view.m_loadSerial)
                        view.setLoading(false);
                    return;
                }
                if (!current)
                    return;
                if (outcome->hasValue()) {
                    SendableSceneBox& box = outcome->value();
                    if (box.analysis)
                        emit view.meshAnalyzed(*box.analysis);
                    const auto installed = PreviewCamera::installScene(box.scene, *view.m_view,
                                                                       view.m_inputs.displayOptions.showBoundingBox);
                    ++view.m_sceneSerial;
                    view.m_loadErrorMessage.reset();
                    view.m_liveDimensions = installed.dimensions;
                    view.m_meshBoundingBox = installed.boundingBox;
                    c.isLoadingScene = false;
                    emit view.loadErrorMessageChanged(view.m_loadErrorMessage);
                    emit view.liveDimensionsChanged(view.m_liveDimensions);
                    emit view.meshBoundingBoxChanged(view.m_meshBoundingBox);
                    emit view.sceneInstalled();
                    // What the host asked for meanwhile applies to the new scene now.
                    view.setLoading(false);
                    view.updateView(view.m_inputs);
                    return;
                }
                if (outcome->error().isCancellation()) {
                    view.setLoading(false);
                    return;
                }
                view.m_view->setScene(std::nullopt);
                ++view.m_sceneSerial;
                view.m_loadErrorMessage = outcome->error().description();
                view.m_liveDimensions.reset();
                view.m_meshBoundingBox.reset();
                c.isLoadingScene = false;
                emit view.loadErrorMessageChanged(view.m_loadErrorMessage);
                emit view.liveDimensionsChanged(std::nullopt);
                emit view.meshBoundingBoxChanged(std::nullopt);
                emit view.sceneInstalled();
                view.setLoading(false);
                view.refreshAccessibility();
            },
            Qt::QueuedConnection);
    };

    if (!object) {
        // Nothing to show: the view is emptied at once.
        m_view->setScene(std::nullopt);
        ++m_sceneSerial;
        c.isLoadingScene = false;
        m_liveDimensions.reset();
        m_meshBoundingBox.reset();
        emit liveDimensionsChanged(std::nullopt);
        emit meshBoundingBoxChanged(std::nullopt);
        setLoading(false);
        return;
    }
    // Read and inspected below the GUI thread (the inspection's own threads too): the window
    // stays responsive while the processors are busy with it.
    BackgroundPriority::start([object, analyzing, cancellation, deliver] {
        auto outcome = std::make_shared<Result<SendableSceneBox, SceneLoadingError>>(
            loadScene(object->filePath, object->format, analyzing, cancellation));
        deliver(std::move(outcome));
    });
}

void ModelPreviewView::applyWireframe()
{
    auto& c = m_coordinator;
    const bool show = m_inputs.displayOptions.showWireframe;
    c.showsWireframe = show;
    Scene* scene = m_view->scene();
    if (!scene)
        return;
    if (show && c.wireframeScene != m_sceneSerial) {
        c.wireframeScene = m_sceneSerial;
        auto collected = std::make_shared<WireframeOverlay::Collected>(WireframeOverlay::collectMeshes(*scene));
        const std::uint64_t serial = m_sceneSerial;
        QPointer<ModelPreviewView> self(this);
        WorkPools::general().start([self, serial, collected] {
            auto edges = std::make_shared<std::vector<std::optional<GeometryBuffer>>>();
            for (const auto& mesh : collected->indices)
                edges->push_back(WireframeOverlay::edgeData(mesh));
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, serial, collected, edges] {
                    if (!self || self->m_sceneSerial != serial || !self->m_view->scene())
                        return; // another scene is shown: the result is dropped
                    ModelPreviewView& view = *self;
                    WireframeOverlay::attachOverlays(*edges, collected->nodes, !view.m_coordinator.showsWireframe);
                    if (view.m_coordinator.lastClippingOptions)
                        ClippingPlaneRenderer::apply(*view.m_coordinator.lastClippingOptions, *view.m_view->scene());
                    view.m_view->setNeedsDisplay();
                    emit view.wireframeAttached();
                },
                Qt::QueuedConnection);
        });
    }
    WireframeOverlay::setOverlaysHidden(*scene, !show);
}

void ModelPreviewView::handleClick(QPointF location)
{
    const MeasurementState& state = m_inputs.measurementState;
    if (!state.isActive || state.isComplete())
        return;
    const Scene* scene = m_view->scene();
    const auto ray = m_view->rayThrough(location);
    if (!scene || !ray)
        return;
    // Only the model is hit, and only where it is drawn: the cut-away part offers nothing.
    const ClippingPlaneOptions clipping = m_coordinator.lastClippingOptions.value_or(ClippingPlaneOptions{});
    const auto point = MeshPicking::pick(*scene, *ray, clipping);
    if (!point)
        return;
    MeasurementState edited = state;
    edited.addPoint(*point);
    emit measurementStateEdited(edited);
    // The host's state is now the edited one: the overlay follows as at the host's next render.
    Inputs next = m_inputs;
    next.measurementState = edited;
    updateView(next);
}

void ModelPreviewView::refreshAccessibility()
{
    const QString name = m_inputs.object ? m_inputs.object->name : QString();
    const QString label = AppResources::text("Aperçu 3D de « %1 »").arg(name);
    const QString help = m_inputs.dimensionsDescription
        ? AppResources::text("Dimensions : %1").arg(*m_inputs.dimensionsDescription)
        : QString();
    QString value;
    if (m_coordinator.isLoadingScene)
        value = AppResources::text("Chargement…");
    else if (m_view->scene() && ClippingPlaneRenderer::isClipped(*m_view->scene()))
        value = AppResources::text("Plan de coupe actif");
    else
        value = AppResources::text("Modèle entier");
    m_view->setAccessibleTexts(label, help, value);
}

void ModelPreviewView::installActions()
{
    QPointer<SceneView> view(m_view);
    auto action = [view](const char* name, std::function<void(SceneView&)> run) {
        return SceneView::AccessibleAction{AppResources::text(name), [view, run] {
                                               if (!view)
                                                   return false;
                                               run(*view);
                                               return true;
                                           }};
    };
    using D = CameraOrbitDirection;
    m_view->setAccessibleActions({
        action("Pivoter vers la gauche", [](SceneView& v) { PreviewCamera::orbitCamera(v, D::left); }),
        action("Pivoter vers la droite", [](SceneView& v) { PreviewCamera::orbitCamera(v, D::right); }),
        action("Pivoter vers le haut", [](SceneView& v) { PreviewCamera::orbitCamera(v, D::up); }),
        action("Pivoter vers le bas", [](SceneView& v) { PreviewCamera::orbitCamera(v, D::down); }),
        action("Zoom avant", [](SceneView& v) { PreviewCamera::zoomCamera(v, true); }),
        action("Zoom arrière", [](SceneView& v) { PreviewCamera::zoomCamera(v, false); }),
        action("Recentrer la caméra", [](SceneView& v) { PreviewCamera::recentreCamera(v); }),
    });
}
