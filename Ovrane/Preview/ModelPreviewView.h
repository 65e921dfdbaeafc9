#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "Formats/ModelFileFormat.h"
#include "Geometry/MeshBoundingBox.h"
#include "Geometry/MeshDimensions.h"
#include "Geometry/MeshInspection.h"
#include "Geometry/SceneLoadingError.h"
#include "Preview/CameraOrbitDirection.h"
#include "Preview/ClippingPlaneOptions.h"
#include "Preview/MeasurementState.h"
#include "Preview/SceneDisplayOptions.h"
#include "SceneGraph/Scene.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class SceneView;

// The object the preview shows: who it is (its persistent identifier, its file revision on
// this device, bumped when the file is relinked), its name, and where its file is read from.
struct PreviewObject {
    std::optional<QString> identifier;
    int fileRevision = 0;
    QString name;
    QString filePath;
    ModelFileFormat format = ModelFileFormat::other;
};

// A freshly loaded scene on its way from the loading thread to the GUI thread; nothing else
// touches it on the way.
struct SendableSceneBox {
    Scene scene;
    std::optional<MeshInspection> analysis;
};

// The 3D preview of one catalogued model: hosts a SceneView, loads the object's file off the
// GUI thread, installs the scene with a framed camera and the selection box, and at each
// update does only what changed: reload, display options, wireframe, clipping, measurement
// overlay, camera commands (counters acted on once per change), accessibility. A click
// while measuring adds the picked point (on the kept side of the clipping plane) to the
// measurement. The host reads the outcome (loading flag, error text, dimensions, box) from
// the signals or the getters.
class ModelPreviewView : public QWidget {
    Q_OBJECT

public:
    // What the host gives at each of its renders.
    struct Inputs {
        bool darkColorScheme = false;
        std::optional<PreviewObject> object;
        SceneDisplayOptions displayOptions;
        ClippingPlaneOptions clippingOptions;
        MeasurementState measurementState;
        int cameraResetTrigger = 0;
        int zoomInTrigger = 0;
        int zoomOutTrigger = 0;
        CameraOrbitTrigger orbitTrigger;
        std::optional<QString> dimensionsDescription;
        bool needsMeshAnalysis = false;
    };

    // What the view remembers between updates.
    struct Coordinator {
        bool hasLoaded = false; // a load was started (loadedObjectID is meaningful)
        std::optional<QString> loadedObjectID;
        std::optional<int> loadedFileRevision;
        int lastCameraResetTrigger = 0;
        int lastZoomInTrigger = 0;
        int lastZoomOutTrigger = 0;
        int lastOrbitSerial = 0;
        std::optional<ClippingPlaneOptions> lastClippingOptions;
        std::optional<MeasurementState> lastMeasurementState;
        bool isLoadingScene = false;
        std::uint64_t wireframeScene = 0; // serial of the scene that has overlays, 0 for none
        bool showsWireframe = false;
    };

    explicit ModelPreviewView(QWidget* parent = nullptr);
    ~ModelPreviewView() override;

    // The update step (the first one also starts the first load).
    void updateView(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }
    const Coordinator& coordinator() const { return m_coordinator; }
    SceneView* sceneView() const { return m_view; }
    // Changes with each installed or removed scene.
    std::uint64_t sceneSerial() const { return m_sceneSerial; }

    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& loadErrorMessage() const { return m_loadErrorMessage; }
    const std::optional<MeshDimensions>& liveDimensions() const { return m_liveDimensions; }
    const std::optional<MeshBoundingBox>& meshBoundingBox() const { return m_meshBoundingBox; }

    // The background for the options and scheme: 0.5 grey when neutral, else 0.08 grey in
    // the dark, else white.
    static QColor backgroundColor(const SceneDisplayOptions& options, bool dark);

    // Reads the file into a scene off the GUI thread (with the full mesh inspection, topology
    // included, when asked).
    static Result<SendableSceneBox, SceneLoadingError> loadScene(const QString& path, ModelFileFormat format,
                                                                 bool analyzingMesh, const CancellationToken& cancellation);

    // A click at a point of the view while measuring (what the view's click does).
    void handleClick(QPointF location);

signals:
    void loadingChanged(bool loading);
    void loadErrorMessageChanged(const std::optional<QString>& message);
    void liveDimensionsChanged(const std::optional<MeshDimensions>& dimensions);
    void meshBoundingBoxChanged(const std::optional<MeshBoundingBox>& box);
    void meshAnalyzed(const MeshInspection& inspection);
    // A click added a point: the host's measurement is now this.
    void measurementStateEdited(const MeasurementState& state);
    // A scene was installed or removed; overlays were attached (for tests and the host).
    void sceneInstalled();
    void wireframeAttached();

private:
    void startLoad();
    void applyWireframe();
    void refreshAccessibility();
    void setLoading(bool loading);
    void installActions();

    SceneView* m_view;
    Inputs m_inputs;
    Coordinator m_coordinator;
    bool m_updatedOnce = false;
    std::uint64_t m_sceneSerial = 0;
    std::uint64_t m_loadSerial = 0;
    CancellationSource m_loadCancellation;

    bool m_isLoading = false;
    std::optional<QString> m_loadErrorMessage;
    std::optional<MeshDimensions> m_liveDimensions;
    std::optional<MeshBoundingBox> m_meshBoundingBox;
};
