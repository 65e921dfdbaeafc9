/*
 * Brings a SceneView in line with the Inputs the host passes to updateView(). The coordinator
 * holds what was last requested or applied, and each update compares the inputs with it. A changed
 * object or file revision goes through startLoad() to the loader, whose loaded signal leads to
 * loadEnded(); that installs the scene and runs updateView() again on the stored inputs. Two
 * serials drop late results: m_loadSerial identifies the awaited load, and m_sceneSerial the scene
 * for which wireframe edges were computed. Signals are emitted after the matching members are set.
 */
#include "Preview/ModelPreviewView.h"

#include "Concurrency/WorkPools.h"
#include "Preview/ClippingPlaneRenderer.h"
#include "Preview/MeasurementOverlay.h"
#include "Preview/MeshPicking.h"
#include "Preview/PreviewCamera.h"
#include "Preview/SceneView.h"
#include "Preview/WireframeOverlay.h"
#include "Resources/AppResources.h"
#include "SceneGraph/SceneHitTest.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>

// A loader passed in may serve others too, so its loaded signal can concern a load this view did
// not start; loadEnded() sorts those out by serial.
ModelPreviewView::ModelPreviewView(QWidget* parent, SelectionLoader* loader)
    : QWidget(parent), m_loader(loader ? loader : new SelectionLoader(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SceneView(this);
    m_view->setObjectName(QStringLiteral("preview.scene"));
    m_view->setAllowsCameraControl(true);
    layout->addWidget(m_view);
    connect(m_view, &SceneView::clicked, this, &ModelPreviewView::handleClick);
    connect(m_loader, &SelectionLoader::loaded, this,
            [this](std::uint64_t serial, Object3D*, const std::shared_ptr<SelectionLoader::Outcome>& outcome,
                   bool cancelled) { loadEnded(serial, outcome, cancelled); });
    installActions();
}

ModelPreviewView::~ModelPreviewView()
{
    // A non-zero serial means this view still awaits a load; otherwise the loader is left alone,
    // as it may be working for someone else.
    if (m_loadSerial != 0)
        m_loader->cancel();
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
    // Stored first because startLoad(), applyWireframe() and refreshAccessibility() read m_inputs.
    // loadEnded() passes m_inputs itself, in which case this is a self-assignment.
    m_inputs = inputs;
    auto& c = m_coordinator;
    const bool first = !m_updatedOnce;
    m_updatedOnce = true;

    // Reload: another object, a first load, or a relinked file.
    const std::optional<QString> id = inputs.object ? inputs.object->identifier : std::nullopt;
    // Without an object there is nothing to read again until one comes.
    const bool sameRevision = inputs.object ? c.loadedFileRevision == inputs.object->fileRevision : !c.loadedFileRevision;
    const bool current = c.hasLoaded && c.loadedObjectID == id && sameRevision;
    if (first || !current)
        startLoad();

    m_view->setShowsStatistics(inputs.displayOptions.showStatistics);
    m_view->setBackgroundColor(backgroundColor(inputs.displayOptions, inputs.darkColorScheme));
    Scene* scene = m_view->scene();
    if (scene)
        if (auto box = scene->rootNode()->childNode(PreviewCamera::selectionBoundingBoxName))
            box->setHidden(!inputs.displayOptions.showBoundingBox);

    applyWireframe();

    // Recorded only when there is a scene; otherwise options given while the view is empty would
    // count as applied and the first scene would come up uncut.
    if (scene && (!c.lastClippingOptions || *c.lastClippingOptions != inputs.clippingOptions)) {
        c.lastClippingOptions = inputs.clippingOptions;
        m_view->setClipping(ClippingPlaneRenderer::frameClipping(inputs.clippingOptions));
    }

    // The comparison spares rebuilding the overlay's nodes on updates that leave the measurement
    // alone.
    if (scene && (!c.lastMeasurementState || *c.lastMeasurementState != inputs.measurementState)) {
        c.lastMeasurementState = inputs.measurementState;
        MeasurementOverlay::updateMeasurementOverlay(inputs.measurementState, *scene);
    }

    // The triggers are tested for change, not for how far they moved: a zoom counter going from 2
    // to 5 between two updates zooms once. The counter is recorded whether or not a scene is
    // shown, so a command given during a load is not repeated afterwards.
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

void ModelPreviewView::startLoad()
{
    auto& c = m_coordinator;
    // The object is recorded as loaded before the result is known. Updates arriving during the
    // load therefore do not restart it, and a file that failed is not read again until the
    // identifier or the revision changes.
    c.hasLoaded = true;
    c.loadedObjectID = m_inputs.object ? m_inputs.object->identifier : std::nullopt;
    c.loadedFileRevision = m_inputs.object ? std::optional<int>(m_inputs.object->fileRevision) : std::nullopt;
    c.isLoadingScene = true;
    c.lastClippingOptions.reset();
    c.lastMeasurementState.reset();
    if (m_loadSerial != 0)
        m_loader->cancel();
    // Zero matches no load, so a result of the cancelled one that still arrives is ignored.
    m_loadSerial = 0;

    if (!m_inputs.object) {
        // Nothing to show: the view is emptied at once.
        m_view->setScene(std::nullopt);
        // The serial moves even when the view is emptied, so that wireframe edges still being
        // computed for the old scene are dropped.
        ++m_sceneSerial;
        c.isLoadingScene = false;
        m_liveDimensions.reset();
        m_meshBoundingBox.reset();
        emit liveDimensionsChanged(std::nullopt);
        emit meshBoundingBoxChanged(std::nullopt);
        setLoading(false);
        return;
    }
    // The view is not emptied here: a scene already shown stays until loadEnded() replaces or
    // removes it.
    setLoading(true);
    const PreviewObject& object = *m_inputs.object;
    // The loaded signal has to come after load() returns: until then m_loadSerial is still 0 and
    // loadEnded() would drop the result.
    m_loadSerial = m_loader->load(object.record, object.filePath, object.format, m_inputs.needsMeshAnalysis);
}

void ModelPreviewView::loadEnded(std::uint64_t serial, const std::shared_ptr<SelectionLoader::Outcome>& outcome,
                             bool cancelled)
{
    // Only the load still current is shown.
    if (serial == 0 || serial != m_loadSerial)
        return;
    // Cleared before any signal goes out, because a slot may call updateView() and start another
    // load, whose serial must not be wiped.
    m_loadSerial = 0;
    auto& c = m_coordinator;
    // The cancelled flag is tested first, so the outcome is not read for a cancelled load. A
    // cancellation is no error: no message is set and the view keeps what it shows.
    if (cancelled || (!outcome->hasValue() && outcome->error().isCancellation())) {
        setLoading(false);
        return;
    }
    if (outcome->hasValue()) {
        LoadedSelection& loaded = outcome->value();
        const auto installed = PreviewCamera::installScene(loaded.scene, *m_view, m_inputs.displayOptions.showBoundingBox);
        // The new serial makes applyWireframe() treat the scene as one without overlays.
        ++m_sceneSerial;
        m_loadErrorMessage.reset();
        m_liveDimensions = installed.dimensions;
        m_meshBoundingBox = installed.boundingBox;
        c.isLoadingScene = false;
        // The members are all set by now, so a slot that reads the getters finds the dimensions,
        // box and error text of the same scene.
        emit loadErrorMessageChanged(m_loadErrorMessage);
        emit liveDimensionsChanged(m_liveDimensions);
        emit meshBoundingBoxChanged(m_meshBoundingBox);
        emit sceneInstalled();
        // What the host asked for meanwhile applies to the new scene now.
        setLoading(false);
        updateView(m_inputs);
        return;
    }
    m_view->setScene(std::nullopt);
    // A failed load removes the scene, which counts as a change of scene just as an installation
    // does; sceneInstalled is emitted for it too.
    ++m_sceneSerial;
    m_loadErrorMessage = outcome->error().description();
    m_liveDimensions.reset();
    m_meshBoundingBox.reset();
    c.isLoadingScene = false;
    emit loadErrorMessageChanged(m_loadErrorMessage);
    emit liveDimensionsChanged(std::nullopt);
    emit meshBoundingBoxChanged(std::nullopt);
    emit sceneInstalled();
    setLoading(false);
    // Called directly because this path does not go through updateView().
    refreshAccessibility();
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
        // Marked before the work starts, so that further updates do not queue the same scene
        // again. The edges are computed once per scene, the first time the wireframe is asked for;
        // after that, showing and hiding only toggles the overlays.
        c.wireframeScene = m_sceneSerial;
        // Meshes are collected here, on the calling thread, so that the worker reads the collected
        // indices and does not walk the scene.
        auto collected = std::make_shared<WireframeOverlay::Collected>(WireframeOverlay::collectMeshes(*scene));
        const std::uint64_t serial = m_sceneSerial;
        QPointer<ModelPreviewView> self(this);
        WorkPools::general().start([self, serial, collected] {
            auto edges = std::make_shared<std::vector<std::optional<GeometryBuffer>>>();
            for (const auto& mesh : collected->indices)
                edges->push_back(WireframeOverlay::edgeData(mesh));
            // Posted to the application object rather than to this view, which may be destroyed
            // while the worker runs. The QPointer is tested only once back on the application's
            // thread, where widgets are destroyed, so the view cannot vanish between the test and
            // its use.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, serial, collected, edges] {
                    // If the edges were computed for serial 4 and serial 5 is shown by now, the
                    // collected nodes belong to a scene no longer in the view.
                    if (!self || self->m_sceneSerial != serial || !self->m_view->scene())
                        return; // another scene is shown: the result is dropped
                    ModelPreviewView& view = *self;
                    // Uses the flag as it stands now: the wireframe may have been switched off
                    // while the edges were being computed.
                    WireframeOverlay::attachOverlays(*edges, collected->nodes, !view.m_coordinator.showsWireframe);
                    view.m_view->setNeedsDisplay();
                    emit view.wireframeAttached();
                },
                Qt::QueuedConnection);
        });
    }
    // Reaches overlays already attached; those still being computed take their visibility when
    // they are attached.
    WireframeOverlay::setOverlaysHidden(*scene, !show);
}

void ModelPreviewView::handleClick(QPointF location)
{
    const MeasurementState& state = m_inputs.measurementState;
    // Once the measurement has all its points, further clicks are ignored until it is reset.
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
    // Loading takes precedence over the cut. The cut is read from the view, so the text describes
    // what is applied there.
    if (m_coordinator.isLoadingScene)
        value = AppResources::text("Chargement…");
    else if (m_view->scene() && m_view->clipping().isEnabled)
        value = AppResources::text("Plan de coupe actif");
    else
        value = AppResources::text("Modèle entier");
    m_view->setAccessibleTexts(label, help, value);
}

void ModelPreviewView::installActions()
{
    QPointer<SceneView> view(m_view);
    // Each action holds a QPointer because assistive technology may call it after the view is
    // gone; it then returns false instead of running. The actions drive the camera directly and
    // leave the trigger counters untouched, so a later update does not repeat them.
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
