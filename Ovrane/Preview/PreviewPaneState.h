#pragma once

#include "Geometry/MeshBoundingBox.h"
#include "Geometry/MeshDimensions.h"
#include "Geometry/MeshInspection.h"
#include "Persistence/PersistentIdentifier.h"
#include "Preview/CameraOrbitDirection.h"
#include "Preview/ClippingPlaneOptions.h"
#include "Preview/MeasurementState.h"
#include "Preview/PreviewCameraCommands.h"
#include "Preview/SceneDisplayOptions.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class LibraryViewModel;
#include "Store/Object3D.h"
class ObjectAnalysisService;
class ReviewPrompt;

// What the preview pane shows and remembers, without a display: the content chosen from the
// window's selection (nothing, several objects, a load error, the scene), the view state the
// scene view is given (display switches, clipping plane, measurement, the four camera
// counters) and the outcome it reports back (error, dimensions, box, loading). It resets the
// per-object state when the selection moves to another object, mirrors the loading flag into
// the loading object's insight, reports preview openings to the review prompt and offers the
// camera commands the menus use. A load error stays until another object is selected or the
// object's file is relinked (then the scene is loaded from its new place). A failed load has
// the window check at once whether the file is there: a missing file is said missing ("Le
// fichier « … » est introuvable."), the inspector and the grid mark it so, rather than read as
// a file that could not be read. Main thread only.
class PreviewPaneState : public QObject {
    Q_OBJECT

public:
    enum class Content { empty, multipleSelection, loadError, scene };

    PreviewPaneState(LibraryViewModel& viewModel, ObjectAnalysisService& analysis, ReviewPrompt* reviewPrompt = nullptr,
                     QObject* parent = nullptr);
    ~PreviewPaneState() override;

    LibraryViewModel& viewModel() const { return m_viewModel; }
    ObjectAnalysisService& analysis() const { return m_analysis; }

    Content content() const;
    // The selected object's name, or "Aperçu".
    QString title() const;
    // The empty states' texts.
    QString emptyTitle() const;
    QString emptyMessage() const;

    const SceneDisplayOptions& displayOptions() const { return m_displayOptions; }
    void setDisplayOptions(const SceneDisplayOptions& options);
    const ClippingPlaneOptions& clippingOptions() const { return m_clippingOptions; }
    // A new axis puts the offset at the middle of the box on that axis.
    void setClippingOptions(const ClippingPlaneOptions& options);
    const MeasurementState& measurementState() const { return m_measurementState; }
    void setMeasurementState(const MeasurementState& state);
    bool isMeasuring() const { return m_measurementState.isActive; }
    // Turning measuring off forgets the points; the mode stays.
    void setMeasuring(bool on);
    void setClipping(bool on);

    int cameraResetTrigger() const { return m_cameraResetTrigger; }
    int zoomInTrigger() const { return m_zoomInTrigger; }
    int zoomOutTrigger() const { return m_zoomOutTrigger; }
    const CameraOrbitTrigger& orbitTrigger() const { return m_orbitTrigger; }
    void zoomIn();
    void zoomOut();
    void resetCamera();
    void rotate(CameraOrbitDirection direction);

    // What the scene view reports.
    const std::optional<QString>& loadErrorMessage() const { return m_loadErrorMessage; }
    void setLoadErrorMessage(const std::optional<QString>& message);
    const std::optional<MeshDimensions>& liveDimensions() const { return m_liveDimensions; }
    void setLiveDimensions(const std::optional<MeshDimensions>& dimensions);
    const std::optional<MeshBoundingBox>& meshBoundingBox() const { return m_meshBoundingBox; }
    void setMeshBoundingBox(const std::optional<MeshBoundingBox>& box);
    bool isLoadingScene() const { return m_isLoadingScene; }
    void setIsLoadingScene(bool loading);
    Object3D* loadingObject() const { return m_loadingObject; }
    // Whether the scene view should compute the inspection: the object's insight has none.
    bool needsMeshAnalysis() const;

    // The dimensions chip: width × depth × height in millimetres, 0 to 1 fraction digits.
    static QString formatDimensions(const MeshDimensions& dimensions);
    std::optional<QString> dimensionsDescription() const;

    // The menus' commands while a scene is shown or loading; null otherwise.
    PreviewCameraCommands* cameraCommands() const;

    // The pane leaves the screen: the opening is reported and the loading flag let go.
    void disappear();

signals:
    // Any field changed.
    void changed();
    void cameraCommandsChanged(PreviewCameraCommands* commands);
    // A preview opening was counted (and reported to the review prompt when there is one).
    void previewOpened();

private:
    void selectionChanged();
    void setLoadingObject(Object3D* object);
    void centreClippingOffset();
    void recordOpening();
    void refreshCommands();
    // After a save: a load error is forgotten once the object's file was relinked, and says
    // the file is missing once the check after the failed load found it so.
    void fileMayHaveMoved();
    bool isMissing(const Object3D& object) const;
    static QString missingFileMessage(const Object3D& object);

    LibraryViewModel& m_viewModel;
    ObjectAnalysisService& m_analysis;
    QPointer<ReviewPrompt> m_reviewPrompt;

    SceneDisplayOptions m_displayOptions;
    ClippingPlaneOptions m_clippingOptions;
    MeasurementState m_measurementState;
    int m_cameraResetTrigger = 0;
    int m_zoomInTrigger = 0;
    int m_zoomOutTrigger = 0;
    CameraOrbitTrigger m_orbitTrigger;
    std::optional<QString> m_loadErrorMessage;
    QString m_failedFileStamp; // where the file was when the load failed
    std::optional<MeshDimensions> m_liveDimensions;
    std::optional<MeshBoundingBox> m_meshBoundingBox;
    bool m_isLoadingScene = false;
    QPointer<Object3D> m_loadingObject;

    std::optional<PersistentIdentifier> m_shownIdentifier;
    PreviewCameraCommands* m_commands;
    bool m_commandsPublished = false;
};
