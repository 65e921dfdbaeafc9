/*
 * Shows the selected object in 3D, or a message in its place, with floating bars over the scene.
 * Control runs in a loop: buttons, bars and the scene view write to the pane's state object, whose
 * change signal runs the refresh, which copies the state back into the widgets and hands the scene
 * view a new set of inputs. The scene page is built when first needed and torn down on a load
 * error, so its pointers may be null. The overlays are outside the layouts and are placed by hand.
 * The camera commands are published on the surrounding scene and withdrawn in the destructor.
 */
#include "Preview/PreviewPane.h"

#include "Catalog/LibraryViewModel.h"
#include "FileAccess/DeviceFileAccess.h"
#include "Preview/ClippingPlaneControls.h"
#include "Preview/MeasurementControls.h"
#include "Preview/ModelPreviewView.h"
#include "Preview/PaneMessageView.h"
#include "Preview/PreviewPaneState.h"
#include "Resources/AppResources.h"
#include "Shared/CommandRouter.h"
#include "Services/ObjectAnalysisService.h"
#include "Services/SceneSnapshotRenderer.h"
#include "Store/Object3D.h"
#include "Views/Symbols.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int sceneMargin = 32;
constexpr int overlayInset = 12;
// A load that ends within this delay shows neither the progress bar nor the veil, so quick loads
// do not flicker.
constexpr int progressDelayMilliseconds = 250;

using AppResources::text;

// The object as the scene view takes it: identity, file revision, and the file's path
// (resolved through the device's bookmark; the recorded location when it does not resolve).
PreviewObject previewObject(Object3D& object, DeviceFileStore& deviceFiles)
{
    PreviewObject preview;
    // Identifier and revision together tell the refresh whether the view already holds this object
    // in this state of its file.
    preview.identifier = object.persistentModelID().toText();
    // With another kind of store the revision keeps its default value.
    if (auto* access = dynamic_cast<DeviceFileAccess*>(&deviceFiles))
        preview.fileRevision = access->revision(object);
    preview.name = object.name();
    preview.format = object.fileFormat();
    preview.record = &object;
    // A URL that is not a local file leaves the path unset.
    if (const auto url = deviceFiles.fileAccess(object).resolve(); url && url->isLocalFile())
        preview.filePath = url->toLocalFile();
    return preview;
}

// The panel behind the floating bars: the window's colour in a styled frame (no style sheet:
// the pane may move between windows, as when viewers are grouped as tabs).
void styleFloating(QFrame* frame)
{
    // A child widget does not fill its background by default, and the scene would show through
    // between the controls.
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Window);
    frame->setFrameShape(QFrame::StyledPanel);
}

} // namespace

// The table's order is the order of the toolbar and of the overflow menu. The identifiers become
// the buttons' object names, by which the pane looks them up without a null check, so renaming or
// removing one means changing those places too. The help texts are only marked for translation
// here and pass through text() when a button is made. The last value makes a button a switch.
const std::array<PreviewPane::ToolbarControl, 9>& PreviewPane::toolbarControls()
{
    static const std::array<ToolbarControl, 9> controls{{
        {"preview.wireframe", "square.dashed", QT_TRANSLATE_NOOP("PreviewPane", "Afficher le maillage filaire"), true},
        {"preview.stats", "chart.bar", QT_TRANSLATE_NOOP("PreviewPane", "Afficher les statistiques de rendu"), true},
        {"preview.background", "circle.lefthalf.filled",
         QT_TRANSLATE_NOOP("PreviewPane", "Alterner le fond blanc / gris neutre du viewport"), true},
        {"preview.boundingBox", "cube.transparent",
         QT_TRANSLATE_NOOP("PreviewPane", "Afficher/masquer le volume (boîte englobante) de l'objet sélectionné"), true},
        {"preview.clipping", "scissors", QT_TRANSLATE_NOOP("PreviewPane", "Activer le plan de coupe"), true},
        {"preview.measure", "ruler", QT_TRANSLATE_NOOP("PreviewPane", "Activer l'outil de mesure"), true},
        {"preview.zoomOut", "minus.magnifyingglass", QT_TRANSLATE_NOOP("PreviewPane", "Zoom arrière"), false},
        {"preview.zoomIn", "plus.magnifyingglass", QT_TRANSLATE_NOOP("PreviewPane", "Zoom avant"), false},
        {"preview.resetCamera", "arrow.counterclockwise", QT_TRANSLATE_NOOP("PreviewPane", "Recentrer la caméra"), false},
    }};
    return controls;
}

PreviewPane::PreviewPane(LibraryViewModel& viewModel, ObjectAnalysisService& analysis, ReviewPrompt* reviewPrompt,
                         QWidget* parent)
    : QWidget(parent), m_state(new PreviewPaneState(viewModel, analysis, reviewPrompt, this)),
      m_stack(new QStackedLayout(this)), m_message(new PaneMessageView(this))
{
    setObjectName(QStringLiteral("preview"));
    // The first page added to a stacked layout becomes the current one, so the message page shows
    // until a refresh finds a scene to display.
    m_stack->addWidget(m_message);
    connect(m_state, &PreviewPaneState::changed, this, &PreviewPane::refresh);
    connect(m_state, &PreviewPaneState::cameraCommandsChanged, this, &PreviewPane::publishCommands);
    // The state may have had its object before the pane listened (a viewer's one object).
    publishCommands();
    refresh();
}

PreviewPane::~PreviewPane()
{
    // The state is a child object of the pane and is still alive in this body; it goes later, with
    // the QObject base. The commands are withdrawn only if they are still the published ones,
    // since another pane in the same scene may have put its own there.
    PreviewCameraCommands* commands = m_state->cameraCommands();
    if (QWidget* scene = CommandRouter::sceneOf(parentWidget()); scene && commands)
        if (CommandRouter::value(scene, CommandRouter::previewCameraCommandsKey) == commands)
            CommandRouter::publish(scene, CommandRouter::previewCameraCommandsKey, nullptr);
}

QToolButton* PreviewPane::toolbarButton(const char* identifier) const
{
    // Null before the scene page is built and after it is torn down.
    return m_toolbar ? m_toolbar->findChild<QToolButton*>(QLatin1String(identifier)) : nullptr;
}

QWidget* PreviewPane::currentPage() const { return m_stack->currentWidget(); }

// Creates the page with the scene view in its layout and the overlays as free siblings above it.
// It sets no state: the refresh that calls it fills in the switches, texts and visibility right
// afterwards.
void PreviewPane::buildScenePage()
{
    m_scenePage = new QWidget(this);
    auto* layout = new QVBoxLayout(m_scenePage);
    layout->setContentsMargins(sceneMargin, sceneMargin, sceneMargin, sceneMargin);
    m_sceneView = new ModelPreviewView(m_scenePage, &m_state->analysis().selectionLoader());
    layout->addWidget(m_sceneView);
    m_stack->addWidget(m_scenePage);

    // What the view finds out goes into the state, not straight into the overlays; they get it
    // from the next refresh.
    connect(m_sceneView, &ModelPreviewView::loadingChanged, m_state, &PreviewPaneState::setIsLoadingScene);
    connect(m_sceneView, &ModelPreviewView::loadErrorMessageChanged, m_state, &PreviewPaneState::setLoadErrorMessage);
    connect(m_sceneView, &ModelPreviewView::liveDimensionsChanged, m_state, &PreviewPaneState::setLiveDimensions);
    connect(m_sceneView, &ModelPreviewView::meshBoundingBoxChanged, m_state, &PreviewPaneState::setMeshBoundingBox);
    connect(m_sceneView, &ModelPreviewView::measurementStateEdited, m_state, &PreviewPaneState::setMeasurementState);

    // The toolbar.
    m_toolbar = new QFrame(m_scenePage);
    m_toolbar->setObjectName(QStringLiteral("previewToolbar"));
    styleFloating(static_cast<QFrame*>(m_toolbar));
    auto* row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(16);
    for (const ToolbarControl& control : toolbarControls()) {
        // Compares the characters, not the pointers. The divider parts the six switches from the
        // three one-shot commands.
        if (std::string_view(control.identifier) == "preview.zoomOut") {
            auto* divider = new QFrame(m_toolbar);
            divider->setFrameShape(QFrame::VLine);
            divider->setFixedHeight(16);
            row->addWidget(divider);
        }
        auto* button = new QToolButton(m_toolbar);
        button->setObjectName(QLatin1String(control.identifier));
        button->setAutoRaise(true);
        button->setCheckable(control.isToggle);
        const QString help = text(control.help);
        button->setToolTip(help);
        button->setAccessibleName(help);
        const QIcon icon = Symbols::icon(control.symbol);
        // With neither an image nor a theme name the button would be blank, so it takes the first
        // letter of its help: \"Zoom avant\" gives Z.
        if (icon.availableSizes().isEmpty() && icon.name().isEmpty())
            button->setText(help.left(1));
        button->setIcon(icon);
        row->addWidget(button);
    }
    m_overflow = new QToolButton(m_toolbar);
    m_overflow->setObjectName(QStringLiteral("preview.more"));
    m_overflow->setAutoRaise(true);
    m_overflow->setPopupMode(QToolButton::InstantPopup);
    m_overflow->setToolTip(text("Autres commandes"));
    m_overflow->setAccessibleName(text("Autres commandes"));
    m_overflow->setIcon(Symbols::icon("ellipsis.circle"));
    if (m_overflow->icon().isNull())
        m_overflow->setText(QStringLiteral("…"));
    m_overflow->setMenu(new QMenu(m_overflow));
    // Filled at each opening, because both the hidden buttons and their checked states may have
    // changed since the last one.
    connect(m_overflow->menu(), &QMenu::aboutToShow, this, &PreviewPane::fillOverflowMenu);
    m_overflow->hide();
    row->addWidget(m_overflow);
    // Joins a switch to the state. setChecked() in the refresh emits toggled as well; without the
    // flag, a refresh would write to the state it is reading and could set off another refresh.
    auto toggled = [this](const char* identifier, auto apply) {
        connect(toolbarButton(identifier), &QToolButton::toggled, m_state, [this, apply](bool on) {
            if (!m_refreshing)
                apply(on);
        });
    };
    // Here and in the next three, a copy of all the display options is taken, one field is changed
    // and the whole is set back, so the other switches keep their values.
    toggled("preview.wireframe", [this](bool on) {
        SceneDisplayOptions options = m_state->displayOptions();
        options.showWireframe = on;
        m_state->setDisplayOptions(options);
    });
    toggled("preview.stats", [this](bool on) {
        SceneDisplayOptions options = m_state->displayOptions();
        options.showStatistics = on;
        m_state->setDisplayOptions(options);
    });
    toggled("preview.background", [this](bool on) {
        SceneDisplayOptions options = m_state->displayOptions();
        options.useNeutralBackground = on;
        m_state->setDisplayOptions(options);
    });
    toggled("preview.boundingBox", [this](bool on) {
        SceneDisplayOptions options = m_state->displayOptions();
        options.showBoundingBox = on;
        m_state->setDisplayOptions(options);
    });
    toggled("preview.clipping", [this](bool on) { m_state->setClipping(on); });
    toggled("preview.measure", [this](bool on) { m_state->setMeasuring(on); });
    // These buttons are not checkable and the refresh never clicks them, so they need no guard.
    connect(toolbarButton("preview.zoomOut"), &QToolButton::clicked, m_state, &PreviewPaneState::zoomOut);
    connect(toolbarButton("preview.zoomIn"), &QToolButton::clicked, m_state, &PreviewPaneState::zoomIn);
    connect(toolbarButton("preview.resetCamera"), &QToolButton::clicked, m_state, &PreviewPaneState::resetCamera);

    m_clippingBar = new ClippingPlaneControls(m_scenePage);
    connect(m_clippingBar, &ClippingPlaneControls::optionsEdited, m_state, &PreviewPaneState::setClippingOptions);
    m_measuringBar = new MeasurementControls(m_scenePage);
    // Measurements are edited from two places, this bar and the scene view. Both write to the same
    // state, and the refresh hands the result to both.
    connect(m_measuringBar, &MeasurementControls::stateEdited, m_state, &PreviewPaneState::setMeasurementState);

    m_dimensions = new QLabel(m_scenePage);
    m_dimensions->setObjectName(QStringLiteral("previewDimensions"));
    m_dimensions->setContentsMargins(12, 6, 12, 6);
    QFont caption = m_dimensions->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setStyleHint(QFont::Monospace);
    m_dimensions->setFont(caption);
    styleFloating(m_dimensions);

    // Covers the scene view during a longer load, so the previous model is not taken for the new
    // one.
    m_veil = new QWidget(m_scenePage);
    m_veil->setObjectName(QStringLiteral("previewLoadingVeil"));
    m_veil->setAutoFillBackground(true);
    m_veil->setBackgroundRole(QPalette::Window);
    m_veil->hide();

    auto* progress = new QProgressBar(m_scenePage);
    // An empty range turns the bar into a busy indicator without a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(120);
    progress->setAccessibleName(text("Chargement…"));
    m_progress = progress;
    m_progress->hide();
    // The timer's parent is the pane, not the page, so it does not go when the page does; the
    // refresh deletes it itself.
    m_progressDelay = new QTimer(this);
    m_progressDelay->setSingleShot(true);
    m_progressDelay->setInterval(progressDelayMilliseconds);
    // The state is asked again when the delay is over, as the load may have ended. The overlays
    // are laid out last because the veil gets its geometry only while visible.
    connect(m_progressDelay, &QTimer::timeout, this, [this] {
        const bool loading = m_state->isLoadingScene();
        m_progress->setVisible(loading);
        m_veil->setVisible(loading);
        if (loading)
            m_dimensions->hide(); // the previous model's measures
        layOutOverlays();
    });
}

// Brings the widgets in line with the state: first the message page or the scene page, then the
// switches and overlays, and last the scene view's inputs. It runs at each change of the state, so
// it must do little when nothing relevant has changed.
void PreviewPane::refresh()
{
    const PreviewPaneState::Content content = m_state->content();
    if (content == PreviewPaneState::Content::empty) {
        m_message->setMessage("square.stack.3d.up.slash", m_state->emptyTitle(), m_state->emptyMessage());
        m_stack->setCurrentWidget(m_message);
    } else if (content == PreviewPaneState::Content::multipleSelection) {
        m_message->setMessage("square.stack.3d.up", m_state->emptyTitle(), m_state->emptyMessage());
        m_stack->setCurrentWidget(m_message);
    } else if (content == PreviewPaneState::Content::loadError) {
        // Relies on the state reporting an error only while it holds a message. The empty title
        // hides the title label.
        m_message->setMessage("exclamationmark.triangle", QString(), *m_state->loadErrorMessage());
        m_stack->setCurrentWidget(m_message);
    }
    setWindowTitle(m_state->title());
    if (content != PreviewPaneState::Content::scene) {
        // The scene view is torn down: no further load runs for an object in error.
        if (m_scenePage && content == PreviewPaneState::Content::loadError) {
            // Deferred, because this refresh may have been set off by a signal of the scene view
            // inside the page, and deleting at once would destroy the sender during its own call.
            // The pointers are cleared right away, so the next object builds a new page.
            m_scenePage->deleteLater();
            m_stack->removeWidget(m_scenePage);
            m_scenePage = nullptr;
            m_sceneView = nullptr;
            m_toolbar = nullptr;
            m_clippingBar = nullptr;
            m_measuringBar = nullptr;
            m_dimensions = nullptr;
            m_progress = nullptr;
            m_veil = nullptr;
            m_overflow = nullptr;
            // Left running, it would fire with the progress bar and the veil already null.
            delete m_progressDelay;
            m_progressDelay = nullptr;
        } else if (m_sceneView && m_sceneView->inputs().object) {
            // Nothing selected any more: the view lets its scene go.
            ModelPreviewView::Inputs inputs = m_sceneView->inputs();
            inputs.object.reset();
            m_sceneView->updateView(inputs);
        }
        // All that follows needs the scene page and a selected object.
        return;
    }
    if (!m_scenePage)
        buildScenePage();
    m_stack->setCurrentWidget(m_scenePage);

    // From here to the matching reset, the buttons' toggled signals are ignored.
    m_refreshing = true;
    const SceneDisplayOptions& display = m_state->displayOptions();
    toolbarButton("preview.wireframe")->setChecked(display.showWireframe);
    toolbarButton("preview.stats")->setChecked(display.showStatistics);
    toolbarButton("preview.background")->setChecked(display.useNeutralBackground);
    toolbarButton("preview.boundingBox")->setChecked(display.showBoundingBox);
    toolbarButton("preview.clipping")->setChecked(m_state->clippingOptions().isEnabled);
    toolbarButton("preview.measure")->setChecked(m_state->isMeasuring());
    m_clippingBar->setBounds(m_state->meshBoundingBox());
    m_clippingBar->setOptions(m_state->clippingOptions());
    m_clippingBar->setVisible(m_state->clippingOptions().isEnabled);
    m_measuringBar->setState(m_state->measurementState());
    m_measuringBar->setVisible(m_state->isMeasuring());
    const std::optional<QString> dimensions = m_state->dimensionsDescription();
    m_dimensions->setText(dimensions.value_or(QString()));
    m_dimensions->setVisible(dimensions.has_value());
    if (m_state->isLoadingScene()) {
        // Refreshes during a load must not push the delay back: with a load begun at 0 ms and
        // refreshes at 100 and 200 ms, the bar still appears at 250 ms.
        if (!m_progress->isVisible() && !m_progressDelay->isActive())
            m_progressDelay->start();
        // The lines above may just have shown the label again; under the veil it would give the
        // previous model's measures.
        if (m_veil->isVisible())
            m_dimensions->hide();
    } else {
        // Stopping the timer keeps a load shorter than the delay from showing the bar afterwards.
        m_progressDelay->stop();
        m_progress->hide();
        m_veil->hide();
    }
    m_refreshing = false;

    Object3D* object = m_state->viewModel().selection().selectedObject();
    // Starts from what the view already has, so an unchanged object is carried over as it is.
    ModelPreviewView::Inputs inputs = m_sceneView->inputs();
    const QString identifier = object->persistentModelID().toText();
    int revision = 0;
    if (auto* access = dynamic_cast<DeviceFileAccess*>(&m_state->viewModel().deviceFiles()))
        revision = access->revision(*object);
    // Resolving the file is left to the cases that need it: another object, or the same one with a
    // new revision, say 4 after 3. Turning on the wireframe does not come through here.
    if (!inputs.object || inputs.object->identifier != identifier || inputs.object->fileRevision != revision)
        inputs.object = previewObject(*object, m_state->viewModel().deviceFiles());
    inputs.darkColorScheme = isDark();
    inputs.displayOptions = display;
    inputs.clippingOptions = m_state->clippingOptions();
    inputs.measurementState = m_state->measurementState();
    // The camera commands also travel as values in the inputs; the pane calls no camera method on
    // the view.
    inputs.cameraResetTrigger = m_state->cameraResetTrigger();
    inputs.zoomInTrigger = m_state->zoomInTrigger();
    inputs.zoomOutTrigger = m_state->zoomOutTrigger();
    inputs.orbitTrigger = m_state->orbitTrigger();
    inputs.dimensionsDescription = dimensions;
    inputs.needsMeshAnalysis = m_state->needsMeshAnalysis();
    m_sceneView->updateView(inputs);
    // Comes after the visibility changes, since hidden bars are passed over and take no room.
    layOutOverlays();
}

// Places the overlays by hand over the scene page. The order of the raise() calls sets what covers
// what: the veil lies above the scene, the bars and the dimensions above the veil, and the
// progress bar on top.
void PreviewPane::layOutOverlays()
{
    if (!m_scenePage)
        return;
    const QRect area = m_scenePage->rect();
    if (m_veil->isVisible()) {
        m_veil->setGeometry(m_sceneView->geometry());
        m_veil->raise();
    }
    // A page 400 wide leaves the toolbar 400 - 2 × 12 = 376.
    fitToolbar(area.width() - 2 * overlayInset);
    // The clipping bar's full axis titles, or their letters where they would not fit.
    m_clippingBar->setCompact(false);
    // The width has to be measured with the full titles, hence the reset just before. Measured
    // while compact, the bar would seem to fit and the titles would come and go.
    m_clippingBar->setCompact(m_clippingBar->sizeHint().width() > area.width() - 2 * overlayInset);
    // The bars are stacked downwards: with a toolbar 40 high, the next visible bar starts at 12 +
    // 40 + 12 = 64.
    int y = overlayInset;
    for (QWidget* bar : {m_toolbar, static_cast<QWidget*>(m_clippingBar), static_cast<QWidget*>(m_measuringBar)}) {
        // isVisible() is false for everything while the pane itself is not shown; the toolbar is
        // exempt and gets its place even then.
        if (!bar->isVisible() && bar != m_toolbar)
            continue;
        const QSize size = bar->sizeHint().boundedTo(area.size());
        bar->setGeometry(area.center().x() - size.width() / 2, y, size.width(), size.height());
        bar->raise();
        y += size.height() + 12;
    }
    if (m_dimensions->isVisible()) {
        const QSize size = m_dimensions->sizeHint();
        // Inside the scene's corner: straddling its edge, the chip cut a notch into it.
        const QRect scene = m_sceneView->geometry();
        // QRect::bottom() is the last row inside, hence the + 1. A scene at 32 and 400 high has
        // its bottom at 431, so a label 30 high goes to 432 - 12 - 30 = 390.
        m_dimensions->setGeometry(scene.left() + overlayInset, scene.bottom() + 1 - overlayInset - size.height(),
                                  std::min(size.width(), scene.width() - 2 * overlayInset), size.height());
        m_dimensions->raise();
    }
    const QSize progress = m_progress->sizeHint();
    // Uses the bar's fixed width of 120 and half of it, 60. It is placed even while hidden, ready
    // for when the delay ends.
    m_progress->setGeometry(QRect(QPoint(0, 0), QSize(120, progress.height())).translated(area.center() - QPoint(60, progress.height() / 2)));
    m_progress->raise();
}

void PreviewPane::fitToolbar(int width)
{
    // The toolbar keeps its natural size, its symbols never shrink: where the pane is too
    // narrow for it, the least important buttons go first (each is in the menus too).
    static constexpr const char* leastImportantFirst[] = {"preview.stats",      "preview.zoomOut",
                                                          "preview.zoomIn",     "preview.background",
                                                          "preview.boundingBox", "preview.wireframe"};
    // A hidden button gives up its own width and one gap of the row.
    const int spacing = m_toolbar->layout()->spacing();
    auto share = [&](QToolButton* button) { return button->sizeHint().width() + spacing; };
    // The width with every button shown and no overflow button.
    int total = m_toolbar->sizeHint().width();
    for (const char* identifier : leastImportantFirst)
        if (QToolButton* button = toolbarButton(identifier); button->isHidden())
            total += share(button);
    if (!m_overflow->isHidden())
        total -= share(m_overflow);
    // A button that goes is offered in the overflow menu, which takes room of its own.
    const bool overflows = total > width;
    // For example, with shares of 46, a total of 500 and a width of 470: the overflow button makes
    // it 546, hiding the statistics leaves 500, hiding zoom out leaves 454, and the rest stay.
    if (overflows)
        total += share(m_overflow);
    for (const char* identifier : leastImportantFirst) {
        QToolButton* button = toolbarButton(identifier);
        // Once the total fits, the remaining buttons get false here, which also brings them back
        // when the pane grows wider. Clipping, measuring and recentring are not in the list and
        // stay at any width.
        const bool hide = total > width;
        if (hide)
            total -= share(button);
        if (button->isHidden() != hide)
            button->setHidden(hide);
    }
    if (m_overflow->isHidden() == overflows)
        m_overflow->setHidden(!overflows);
}

void PreviewPane::fillOverflowMenu()
{
    QMenu* menu = m_overflow->menu();
    // Removes the entries of the last opening, which would otherwise appear twice.
    menu->clear();
    for (const ToolbarControl& control : toolbarControls()) {
        QToolButton* button = toolbarButton(control.identifier);
        if (!button->isHidden())
            continue;
        QAction* action = menu->addAction(button->icon(), button->toolTip());
        action->setCheckable(button->isCheckable());
        action->setChecked(button->isChecked());
        // The entry clicks the hidden button, so the command takes the same path as from the
        // toolbar, and a switch changes the button's own checked state. The button can go with the
        // scene page, hence the guarded pointer.
        connect(action, &QAction::triggered, button, [button = QPointer<QToolButton>(button)] {
            if (button)
                button->click();
        });
    }
}

void PreviewPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutOverlays();
}

void PreviewPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Remembered so that a hide event counts only after a real showing.
    m_shown = true;
    publishCommands();
}

void PreviewPane::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Once the window's first frame is out, the 3D driver starts in the background, so the
    // first selection shown in 3D and the first thumbnail do not wait for it.
    static bool driverStarted = false;
    // The flag is shared by all panes of the process, so the start is requested once. The zero
    // timer puts it off until control is back in the event loop, after this paint event.
    if (!std::exchange(driverStarted, true))
        QTimer::singleShot(0, this, [] { SceneSnapshotRenderer::startInBackground(); });
}

void PreviewPane::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The appearance turned light or dark: the scene's background follows at once, not at the
    // next change of the selection or of a switch.
    if (event->type() != QEvent::PaletteChange || !m_sceneView || currentPage() != m_scenePage)
        return;
    ModelPreviewView::Inputs inputs = m_sceneView->inputs();
    // A palette may change, for instance in its accent, without crossing from light to dark; the
    // view is then left alone.
    if (inputs.darkColorScheme == isDark())
        return;
    inputs.darkColorScheme = isDark();
    m_sceneView->updateView(inputs);
}

bool PreviewPane::isDark() const
{
    // Lightness runs from 0 to 255: a window grey of 32 counts as dark, one of 240 as light.
    return palette().color(QPalette::Window).lightness() < 128;
}

void PreviewPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the window is minimised. The state
    // is kept then, and is told to let go only when the application itself hides the pane.
    if (m_shown && !event->spontaneous()) {
        m_shown = false;
        m_state->disappear();
    }
}

void PreviewPane::publishCommands()
{
    // On the scene the pane belongs to: its window, or the viewer's own window inside a host
    // of tabs. Nothing while the pane has no scene yet (it publishes again once shown).
    QWidget* scene = CommandRouter::sceneOf(parentWidget());
    if (!scene)
        return;
    PreviewCameraCommands* commands = m_state->cameraCommands();
    // Also withdraws: when the state has no commands the pointer is null, and null replaces
    // whatever was published. An unchanged value is not published again.
    if (CommandRouter::value(scene, CommandRouter::previewCameraCommandsKey) != commands)
        CommandRouter::publish(scene, CommandRouter::previewCameraCommandsKey, commands);
}
