/*
 * Turns the catalogue selection, and what the scene view reports about its load, into the content,
 * texts and camera commands of the preview. The value setters compare first, store, then emit the
 * single changed() signal, so a listener that writes back what it just read causes no loop.
 * Selection changes run through selectionChanged(), which drops what belonged to the previous
 * object; catalogue saves run through fileMayHaveMoved(), which acts only on a standing load
 * error. The selection and m_loadErrorMessage together decide whether the commands are published,
 * so code that sets or clears the error calls refreshCommands() before changed().
 */
#include "Preview/PreviewPaneState.h"

#include "Catalog/LibraryViewModel.h"
#include "FileAccess/DeviceFileAccess.h"
#include "ImportExport/ImportExportError.h"
#include "Insights/ObjectInsight.h"
#include "Insights/ObjectInsightsStore.h"
#include "Resources/AppResources.h"
#include "Services/ObjectAnalysisService.h"
#include "Shared/ReviewPrompt.h"
#include "Store/Object3D.h"
#include "Views/DetailsText.h"

namespace {

using AppResources::text;

// Where the object's file is for this device: its recorded location and the revision of its
// bookmark (a relink changes either).
QString fileStamp(const Object3D& object, DeviceFileStore& deviceFiles)
{
    const auto* access = dynamic_cast<const DeviceFileAccess*>(&deviceFiles);
    const QString location = object.fileURL() ? object.fileURL()->toString() : QString();
    return QString::number(access ? access->revision(object) : 0) + QLatin1Char(' ') + location;
}

} // namespace

PreviewPaneState::PreviewPaneState(LibraryViewModel& viewModel, ObjectAnalysisService& analysis,
                                   ReviewPrompt* reviewPrompt, QObject* parent)
    : QObject(parent), m_viewModel(viewModel), m_analysis(analysis), m_reviewPrompt(reviewPrompt)
{
    // The callbacks capture this, and the commands object is a child of this state, so nobody may
    // keep using it once the state is gone.
    m_commands = new PreviewCameraCommands(
        {.zoomIn = [this] { zoomIn(); },
         .zoomOut = [this] { zoomOut(); },
         .resetCamera = [this] { resetCamera(); },
         .rotate = [this](CameraOrbitDirection direction) { rotate(direction); },
         .displayOptions = [this] { return m_displayOptions; },
         .setDisplayOptions = [this](const SceneDisplayOptions& options) { setDisplayOptions(options); },
         .isClipping = [this] { return m_clippingOptions.isEnabled; },
         .setClipping = [this](bool on) { setClipping(on); },
         .isMeasuring = [this] { return isMeasuring(); },
         .setMeasuring = [this](bool on) { setMeasuring(on); }},
        this);
    // The menus' checkmarks follow the switches, whoever turns them.
    connect(this, &PreviewPaneState::changed, m_commands, &PreviewCameraCommands::changed);
    // An object already selected at construction is noted as shown; otherwise leaving it would not
    // count as a preview opening.
    if (Object3D* object = m_viewModel.selection().selectedObject())
        m_shownIdentifier = object->persistentModelID();
    connect(&m_viewModel.selection(), &CatalogSelection::selectedObjectChanged, this, &PreviewPaneState::selectionChanged);
    // The number of selected objects can change while no single one is selected, for example from
    // two to three, and emptyTitle() contains that number.
    connect(&m_viewModel.selection(), &CatalogSelection::selectedObjectIDsChanged, this, [this] {
        refreshCommands();
        emit changed();
    });
    // A repaired location is saved as a new revision of the catalogue.
    connect(&m_viewModel.snapshot(), &CatalogSnapshot::catalogRevisionChanged, this, &PreviewPaneState::fileMayHaveMoved);
    // A signal emitted here comes before a caller can connect, so the owner has to read
    // cameraCommands() once after construction.
    refreshCommands();
}

PreviewPaneState::~PreviewPaneState()
{
    // A pane going away never leaves a loading flag behind.
    setLoadingObject(nullptr);
}

PreviewPaneState::Content PreviewPaneState::content() const
{
    if (m_viewModel.selection().selectedObject())
        return m_loadErrorMessage ? Content::loadError : Content::scene;
    // One selected identifier without a selected object still counts as empty; the several-objects
    // message starts at two.
    return m_viewModel.selection().selectedObjectIDs().size() < 2 ? Content::empty : Content::multipleSelection;
}

QString PreviewPaneState::title() const
{
    if (Object3D* object = m_viewModel.selection().selectedObject())
        return object->name();
    return text("Aperçu");
}

QString PreviewPaneState::emptyTitle() const
{
    if (content() == Content::multipleSelection)
        return text("%1 objets sélectionnés").arg(m_viewModel.selection().selectedObjectIDs().size());
    return text("Aucune sélection");
}

QString PreviewPaneState::emptyMessage() const
{
    if (content() == Content::multipleSelection)
        return text("Choisissez un seul objet pour afficher son aperçu.");
    return text("Choisissez un objet dans la grille pour afficher son aperçu.");
}

void PreviewPaneState::setDisplayOptions(const SceneDisplayOptions& options)
{
    if (m_displayOptions == options)
        return;
    m_displayOptions = options;
    emit changed();
}

void PreviewPaneState::setClippingOptions(const ClippingPlaneOptions& options)
{
    if (m_clippingOptions == options)
        return;
    // Compared before the assignment below overwrites the old axis. On a new axis the offset
    // passed in is replaced by the middle of the box, if a box is known.
    const bool axisChanged = options.axis != m_clippingOptions.axis;
    m_clippingOptions = options;
    if (axisChanged)
        centreClippingOffset();
    emit changed();
}

void PreviewPaneState::setClipping(bool on)
{
    // Works on a copy of the current options, so switching the plane off and on keeps its axis and
    // offset.
    ClippingPlaneOptions options = m_clippingOptions;
    options.isEnabled = on;
    setClippingOptions(options);
}

void PreviewPaneState::setMeasurementState(const MeasurementState& state)
{
    if (m_measurementState == state)
        return;
    m_measurementState = state;
    emit changed();
}

void PreviewPaneState::setMeasuring(bool on)
{
    // The mode and the points are changed on a copy, so listeners get both as one change.
    MeasurementState state = m_measurementState;
    state.isActive = on;
    if (!on)
        state.reset();
    setMeasurementState(state);
}

void PreviewPaneState::zoomIn()
{
    // A counter rather than a flag: two requests before the next read go from 4 to 6, and no
    // reader has to reset it.
    ++m_zoomInTrigger;
    emit changed();
}

void PreviewPaneState::zoomOut()
{
    ++m_zoomOutTrigger;
    emit changed();
}

void PreviewPaneState::resetCamera()
{
    ++m_cameraResetTrigger;
    emit changed();
}

void PreviewPaneState::rotate(CameraOrbitDirection direction)
{
    // The serial makes two turns in the same direction differ.
    m_orbitTrigger = {m_orbitTrigger.serial + 1, direction};
    emit changed();
}

void PreviewPaneState::setLoadErrorMessage(const std::optional<QString>& message)
{
    Object3D* object = m_viewModel.selection().selectedObject();
    // A file known to be missing is said so, not taken for a file that cannot be read.
    const std::optional<QString> shown = message && object && isMissing(*object) ? missingFileMessage(*object) : message;
    // A failure repeated with the same text stops here, so it neither takes a new stamp nor asks
    // for another availability check.
    if (m_loadErrorMessage == shown)
        return;
    m_loadErrorMessage = shown;
    // Remembers where the read failed; fileMayHaveMoved() compares against it to tell a relink
    // from an unrelated save.
    m_failedFileStamp = shown && object ? fileStamp(*object, m_viewModel.deviceFiles()) : QString();
    // The read failed: whether the file is there at all is asked at once (the window's check
    // of its files waits its interval), and the message follows the answer.
    if (shown && object)
        m_viewModel.background().checkAvailabilityNow(object);
    refreshCommands();
    emit changed();
}

bool PreviewPaneState::isMissing(const Object3D& object) const
{
    // An object without an insight is not known to be missing, so the reader's own error text is
    // kept for it.
    const ObjectInsight* insight = m_analysis.insights().existingInsight(object);
    return insight && insight->isMissing();
}

QString PreviewPaneState::missingFileMessage(const Object3D& object)
{
    const QString path = object.fileURL() && object.fileURL()->isLocalFile() ? object.fileURL()->toLocalFile() : object.name();
    return ImportExportError{ImportExportError::Kind::fileNotFound, path}.description();
}

void PreviewPaneState::setLiveDimensions(const std::optional<MeshDimensions>& dimensions)
{
    if (m_liveDimensions == dimensions)
        return;
    m_liveDimensions = dimensions;
    emit changed();
}

void PreviewPaneState::setMeshBoundingBox(const std::optional<MeshBoundingBox>& box)
{
    if (m_meshBoundingBox == box)
        return;
    m_meshBoundingBox = box;
    // Done even while clipping is off, so that the plane cuts through the middle when it is turned
    // on, and before changed(), so that listeners see box and offset together.
    centreClippingOffset();
    emit changed();
}

void PreviewPaneState::setIsLoadingScene(bool loading)
{
    if (m_isLoadingScene == loading)
        return;
    m_isLoadingScene = loading;
    setLoadingObject(loading ? m_viewModel.selection().selectedObject() : nullptr);
    emit changed();
}

void PreviewPaneState::fileMayHaveMoved()
{
    Object3D* object = m_viewModel.selection().selectedObject();
    // Saves are frequent and mostly concern other things; without a standing error on a selected
    // object there is nothing to update.
    if (!m_loadErrorMessage || !object)
        return;
    if (fileStamp(*object, m_viewModel.deviceFiles()) == m_failedFileStamp) {
        // Still where the load failed: the check that followed found it missing.
        if (isMissing(*object) && m_loadErrorMessage != missingFileMessage(*object)) {
            m_loadErrorMessage = missingFileMessage(*object);
            emit changed();
        }
        return;
    }
    // The file the load failed on was relinked: the scene is loaded again from its new place.
    m_loadErrorMessage.reset();
    m_failedFileStamp.clear();
    m_liveDimensions.reset();
    m_meshBoundingBox.reset();
    // With the error gone the content is the scene again, so the commands come back before
    // listeners react to changed().
    refreshCommands();
    emit changed();
}

bool PreviewPaneState::needsMeshAnalysis() const
{
    Object3D* object = m_viewModel.selection().selectedObject();
    return object && !m_analysis.insights().insight(*object)->meshAnalysis();
}

QString PreviewPaneState::formatDimensions(const MeshDimensions& dimensions)
{
    const QString times = QStringLiteral(" \u00D7 ");
    return DetailsText::length(dimensions.width) + times + DetailsText::length(dimensions.depth) + times
        + DetailsText::length(dimensions.height);
}

std::optional<QString> PreviewPaneState::dimensionsDescription() const
{
    if (!m_liveDimensions)
        return std::nullopt;
    return formatDimensions(*m_liveDimensions);
}

PreviewCameraCommands* PreviewPaneState::cameraCommands() const
{
    return m_commandsPublished ? m_commands : nullptr;
}

void PreviewPaneState::disappear()
{
    // Leaving the screen counts like leaving the object. m_shownIdentifier is kept, so an object
    // still selected when the pane returns is counted again when it is left.
    if (m_viewModel.selection().selectedObject())
        recordOpening();
    setLoadingObject(nullptr);
}

void PreviewPaneState::selectionChanged()
{
    Object3D* object = m_viewModel.selection().selectedObject();
    const std::optional<PersistentIdentifier> identifier =
        object ? std::optional<PersistentIdentifier>(object->persistentModelID()) : std::nullopt;
    // The same object announced again keeps its error, plane and measurement. Display options and
    // camera counters survive a change of object too.
    if (identifier != m_shownIdentifier) {
        // A preview counts once the user leaves a shown object.
        if (m_shownIdentifier)
            recordOpening();
        m_shownIdentifier = identifier;
        m_loadErrorMessage.reset();
        m_liveDimensions.reset();
        m_meshBoundingBox.reset();
        m_clippingOptions = {};
        m_measurementState = {};
        // A load still flagged as running now belongs to the new selection; with no object the
        // flag is simply taken off the old one.
        if (m_isLoadingScene)
            setLoadingObject(object);
    }
    refreshCommands();
    emit changed();
}

void PreviewPaneState::setLoadingObject(Object3D* object)
{
    // The old object's flag is lowered before the new one is raised, so at most one insight is
    // marked from here. A deleted object reads as null through the QPointer and is skipped.
    Object3D* previous = m_loadingObject;
    if (previous && previous != object)
        m_analysis.insights().insight(*previous)->setIsLoadingScene(false);
    m_loadingObject = object;
    if (object)
        m_analysis.insights().insight(*object)->setIsLoadingScene(true);
}

void PreviewPaneState::centreClippingOffset()
{
    if (!m_meshBoundingBox)
        return;
    // Without a box the offset stays as it is. A box from -10 to 30 on the axis puts the plane at
    // 10.
    const auto axis = static_cast<std::size_t>(m_clippingOptions.axis.component());
    m_clippingOptions.offset = (m_meshBoundingBox->min[axis] + m_meshBoundingBox->max[axis]) * 0.5;
}

void PreviewPaneState::recordOpening()
{
    // The prompt is optional and its QPointer turns null if it is destroyed; the signal is emitted
    // either way.
    if (m_reviewPrompt)
        m_reviewPrompt->recordPreviewOpened();
    emit previewOpened();
}

void PreviewPaneState::refreshCommands()
{
    const bool publish = m_viewModel.selection().selectedObject() && !m_loadErrorMessage;
    // Listeners hear only real switches between available and unavailable. The flag is stored
    // before emitting because cameraCommands() reads it to choose between the object and null.
    if (publish == m_commandsPublished)
        return;
    m_commandsPublished = publish;
    emit cameraCommandsChanged(cameraCommands());
}
