/*
 * Drives the preview pane at two levels: its state object alone, fed by the selection and by
 * setters, and the real widget in a shown window that loads STL files. The selection decides which
 * content is shown, a load reports its dimensions or its error to the state, and camera commands
 * leave the state as growing counters. The fixture supplies the application state, the analysis
 * service and the clock. Tests that add objects call saveAndReload before selecting them, and
 * those with a window wait for conditions because loading and drawing end later.
 */
#include "../Services/AnalysisFixture.h"
#include "PreviewFixtures.h"

#include "Defaults/UserDefaults.h"
#include "Preview/ClippingPlaneControls.h"
#include "Preview/MeasurementControls.h"
#include "Preview/ModelPreviewView.h"
#include "Preview/PaneMessageView.h"
#include "Preview/PreviewPane.h"
#include "Preview/PreviewPaneState.h"
#include "Preview/SceneView.h"
#include "Settings/AppAppearance.h"
#include "Shared/CommandRouter.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// Joins GoogleTest's fixture to AnalysisFixture and adds ways to select an object and show a pane.
// A pane from showPane has a state of its own, read through pane->state(); paneState is a separate
// one that follows the same selection.
class PreviewPaneTest : public ::testing::Test, public AnalysisFixture {
protected:
    // Built from the base's members, so state must already be set when AnalysisFixture's
    // constructor ends; a SetUp would come too late. As a member it is also destroyed before them.
    PreviewPaneState paneState{*state, service};

    // The name also names the file, so two cubes in one test need two names.
    Object3D* addCube(const QString& name)
    {
        return addWithBookmark(name, QStringLiteral("stl"), write(name + QStringLiteral(".stl"), PreviewFixtures::cubeSTL()));
    }
    // A pane of its own in a shown window of the given size.
    PreviewPane* showPane(QMainWindow& window, QSize size)
    {
        // setCentralWidget hands the pane to the window, which deletes it. The pointer is good for
        // as long as the caller's window lives.
        auto* pane = new PreviewPane(*state, service);
        window.setCentralWidget(pane);
        window.resize(size);
        window.show();
        return pane;
    }
    // A cube selected in a pane of its own, once its scene is shown.
    PreviewPane* showCube(QMainWindow& window, QSize size)
    {
        Object3D* cube = addCube(QStringLiteral("Cube"));
        saveAndReload();
        PreviewPane* pane = showPane(window, size);
        select(cube);
        // Waits for the measures and the toolbar both, so callers can press buttons at once.
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value: after a timeout the pane is still returned.
        EXPECT_TRUE(waitUntil([&] { return pane->state().liveDimensions().has_value() && pane->toolbar()->isVisible(); }));
        return pane;
    }
    // Sets both halves of the selection, the identifiers and the object itself: one identifier
    // without its object leaves the pane empty. Null clears both.
    void select(Object3D* object)
    {
        state->selection().setSelectedObjectIDs(object ? QSet<PersistentIdentifier>{object->persistentModelID()}
                                           : QSet<PersistentIdentifier>{});
        state->selection().setSelectedObject(object);
    }
};

TEST_F(PreviewPaneTest, EmptyAndSeveralObjectsStates)
{
    Object3D* a = add(QStringLiteral("A"));
    Object3D* b = add(QStringLiteral("B"));
    Object3D* c = add(QStringLiteral("C"));
    saveAndReload();
    EXPECT_EQ(paneState.content(), PreviewPaneState::Content::empty);
    EXPECT_EQ(paneState.emptyTitle(), QStringLiteral("Aucune sélection"));
    EXPECT_EQ(paneState.title(), QStringLiteral("Aperçu"));
    // An identifier alone, with no selected object, is not enough to show a scene.
    state->selection().setSelectedObjectIDs({a->persistentModelID()});
    EXPECT_EQ(paneState.content(), PreviewPaneState::Content::empty);
    // From several identifiers the pane takes their number for its title, still without a selected
    // object.
    state->selection().setSelectedObjectIDs({a->persistentModelID(), b->persistentModelID(), c->persistentModelID()});
    EXPECT_EQ(paneState.content(), PreviewPaneState::Content::multipleSelection);
    EXPECT_EQ(paneState.emptyTitle(), QStringLiteral("3 objets sélectionnés"));
    EXPECT_EQ(paneState.emptyMessage(), QStringLiteral("Choisissez un seul objet pour afficher son aperçu."));
    EXPECT_EQ(paneState.cameraCommands(), nullptr);
}

TEST_F(PreviewPaneTest, SelectingAnotherObjectCountsAnOpeningAndResetsThePerObjectState)
{
    Object3D* a = add(QStringLiteral("A"));
    Object3D* b = add(QStringLiteral("B"));
    saveAndReload();
    QSignalSpy openings(&paneState, &PreviewPaneState::previewOpened);
    select(a);
    // An opening is counted when the shown object is left, not when it is selected: 0 after A, 1
    // on going to B, 2 on clearing the selection.
    EXPECT_EQ(openings.count(), 0);
    ASSERT_NE(paneState.cameraCommands(), nullptr);
    // Gives A a non-default value for display, clipping, measuring and dimensions, so that a reset
    // can be told from a value that was never set.
    paneState.cameraCommands()->setDisplayOptions({true, true, true, false});
    paneState.cameraCommands()->setClipping(true);
    paneState.setClippingOptions({true, ClippingAxis::x, 4, true});
    paneState.cameraCommands()->setMeasuring(true);
    paneState.setLiveDimensions(MeshDimensions{1, 2, 3});
    select(b);
    EXPECT_EQ(openings.count(), 1);
    EXPECT_EQ(paneState.clippingOptions(), ClippingPlaneOptions{});
    EXPECT_EQ(paneState.measurementState(), MeasurementState{});
    EXPECT_FALSE(paneState.liveDimensions());
    // The display options belong to the pane, not to the object, and survive the change.
    EXPECT_EQ(paneState.displayOptions(), (SceneDisplayOptions{true, true, true, false}));
    // Clearing the selection counts the shown object and shows the empty state.
    select(nullptr);
    EXPECT_EQ(openings.count(), 2);
    EXPECT_EQ(paneState.content(), PreviewPaneState::Content::empty);
}

TEST_F(PreviewPaneTest, MeasuringOffForgetsPointsAndCountersOnlyGrow)
{
    Object3D* a = add(QStringLiteral("A"));
    saveAndReload();
    select(a);
    MeasurementState measuring{true, MeasurementMode::angle, {}};
    measuring.addPoint({1, 2, 3});
    paneState.setMeasurementState(measuring);
    // Turning the tool off drops the picked point but keeps the mode: it comes back on as an
    // angle.
    paneState.cameraCommands()->setMeasuring(false);
    EXPECT_TRUE(paneState.measurementState().points.empty());
    paneState.setMeasuring(true);
    EXPECT_EQ(paneState.measurementState().mode, MeasurementMode::angle);
    paneState.cameraCommands()->zoomIn();
    paneState.cameraCommands()->zoomIn();
    paneState.cameraCommands()->rotate(CameraOrbitDirection::up);
    // Two zooms give 2, not a flag: the view acts when a counter changes, so a repeated command
    // needs a new value. The orbit's serial is counted apart from the zoom's and travels with its
    // direction.
    EXPECT_EQ(paneState.zoomInTrigger(), 2);
    EXPECT_EQ(paneState.orbitTrigger(), (CameraOrbitTrigger{1, CameraOrbitDirection::up}));
}

TEST_F(PreviewPaneTest, ClippingOffsetFollowsTheBoxAndTheAxis)
{
    Object3D* a = add(QStringLiteral("A"));
    saveAndReload();
    select(a);
    paneState.setMeshBoundingBox(MeshBoundingBox{{-10, 0, 0}, {30, 20, 5}});
    // The default axis is z and the offset goes to the middle of the box: (0 + 5) / 2 = 2.5.
    EXPECT_DOUBLE_EQ(paneState.clippingOptions().offset, 2.5);
    ClippingPlaneOptions options = paneState.clippingOptions();
    options.axis = ClippingAxis::x;
    paneState.setClippingOptions(options);
    // On x the middle is (-10 + 30) / 2 = 10. The old 2.5 would also fit between -10 and 30, so
    // this shows that a change of axis centres the plane again rather than merely clamping it.
    EXPECT_DOUBLE_EQ(paneState.clippingOptions().offset, 10);
}

TEST_F(PreviewPaneTest, LoadingFlagFollowsTheSelectionAndIsLetGo)
{
    Object3D* a = add(QStringLiteral("A"));
    Object3D* b = add(QStringLiteral("B"));
    saveAndReload();
    select(a);
    // The flag is set once, while A is shown. Selecting B during the load must move it: left on A,
    // it would mark as loading an object the pane no longer shows.
    paneState.setIsLoadingScene(true);
    EXPECT_TRUE(insight(*a).isLoadingScene());
    select(b);
    EXPECT_FALSE(insight(*a).isLoadingScene());
    EXPECT_TRUE(insight(*b).isLoadingScene());
    paneState.setIsLoadingScene(false);
    EXPECT_FALSE(insight(*b).isLoadingScene());
    paneState.setIsLoadingScene(true);
    // A pane that goes away in the middle of a load must let go of the flag too, as no end of
    // loading may reach it afterwards.
    paneState.disappear();
    EXPECT_FALSE(insight(*b).isLoadingScene());
}

TEST_F(PreviewPaneTest, LoadErrorWithdrawsTheCommandsUntilTheSelectionChanges)
{
    Object3D* a = add(QStringLiteral("A"));
    Object3D* b = add(QStringLiteral("B"));
    saveAndReload();
    select(a);
    QSignalSpy published(&paneState, &PreviewPaneState::cameraCommandsChanged);
    paneState.setLoadErrorMessage(QStringLiteral("Illisible"));
    EXPECT_EQ(paneState.content(), PreviewPaneState::Content::loadError);
    EXPECT_EQ(paneState.cameraCommands(), nullptr);
    select(b);
    EXPECT_EQ(paneState.content(), PreviewPaneState::Content::scene);
    EXPECT_NE(paneState.cameraCommands(), nullptr);
    // One signal for the commands' withdrawal and one for their return.
    EXPECT_EQ(published.count(), 2);
}

// Decimals depend on the size: 20.06 is rounded to 20,1 while 0.052 keeps three, so that a small
// part does not read as 0.
TEST_F(PreviewPaneTest, DimensionsText)
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(PreviewPaneState::formatDimensions({10, 20.06, 3}), QStringLiteral("10 mm × 20,1 mm × 3 mm"));
    EXPECT_EQ(PreviewPaneState::formatDimensions({0.24, 0.2, 0.052}), QStringLiteral("0,24 mm × 0,2 mm × 0,052 mm"));
    // The default locale is shared by the whole process, so it is set back for the tests that
    // follow. The checks above are EXPECTs, which do not leave the function before this line.
    QLocale::setDefault(QLocale::c());
}

// The pane under Xvfb with a real file: the scene appears with its toolbar and chip, the
// load's inspection carries the topology, and the inspector's full analysis then needs no
// second read of the file.
TEST_F(PreviewPaneTest, ShowsARealFileAndItsLoadServesTheFullAnalysis)
{
    Object3D* cube = addCube(QStringLiteral("Cube"));
    saveAndReload();
    QMainWindow window;
    PreviewPane* pane = showPane(window, {640, 480});
    select(cube);
    // Asked for right after the selection, without waiting for the scene, so that the load and the
    // request for the analysis overlap.
    service.ensureMeshAnalysis(*cube);
    ASSERT_TRUE(waitUntil([&] { return insight(*cube).meshAnalysis() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return pane->dimensionsChip()->isVisible(); }));
    // The scene shares its page with other widgets, so the page is the scene view's parent, not
    // the view itself.
    EXPECT_EQ(pane->currentPage(), pane->sceneView()->parentWidget());
    EXPECT_TRUE(pane->toolbar()->isVisible());
    EXPECT_EQ(pane->dimensionsChip()->text(), QStringLiteral("10 mm × 10 mm × 10 mm"));
    // The chip stands inside the scene's corner, not across its edge.
    EXPECT_TRUE(pane->sceneView()->geometry().contains(pane->dimensionsChip()->geometry()))
        << pane->dimensionsChip()->geometry().x() << "," << pane->dimensionsChip()->geometry().y();
    EXPECT_TRUE(insight(*cube).meshAnalysis()->topology.has_value());
    // The window publishes the very object the pane's state holds, which is how commands outside
    // the pane reach this camera.
    EXPECT_EQ(CommandRouter::value(&window, CommandRouter::previewCameraCommandsKey), pane->state().cameraCommands());
    // Moves the fixture's clock on by 250 + 10 × 100 = 1250 ms and lets the work settle, so that
    // an analysis held back by a delay would have had time to start. The mesh analyzer's count
    // must still be 0.
    clock.advance(250ms + 100ms * 10);
    settle();
    EXPECT_EQ(analyzers.mesh.count(), 0u);
    EXPECT_FALSE(insight(*cube).isAnalyzingMesh());
    EXPECT_FALSE(insight(*cube).isLoadingScene());

    // A load that takes its time veils the previous model under the progress indicator, and
    // hides its measures; the veil goes with the load.
    emit pane->sceneView()->loadingChanged(true);
    // The signal is emitted by hand, as a real load of a cube is too short to observe. The
    // indicator is waited for because it need not appear at once; its removal further down is
    // checked with no wait.
    ASSERT_TRUE(waitUntil([&] { return pane->progressIndicator()->isVisible(); }, 5000));
    EXPECT_TRUE(pane->loadingVeil()->isVisible());
    EXPECT_EQ(pane->loadingVeil()->geometry(), pane->sceneView()->geometry());
    EXPECT_FALSE(pane->dimensionsChip()->isVisible());
    emit pane->sceneView()->loadingChanged(false);
    EXPECT_FALSE(pane->loadingVeil()->isVisible());
    EXPECT_FALSE(pane->progressIndicator()->isVisible());
    EXPECT_TRUE(pane->dimensionsChip()->isVisible());

    // The toolbar's clipping toggle shows the clipping bar; the measuring one the measuring bar.
    pane->toolbarButton("preview.clipping")->click();
    pane->toolbarButton("preview.measure")->click();
    // Both bars can be open together; neither toggle closes the other's.
    EXPECT_TRUE(pane->clippingBar()->isVisible());
    EXPECT_TRUE(pane->measuringBar()->isVisible());
    EXPECT_EQ(pane->toolbarButton("preview.zoomIn")->toolTip(), QStringLiteral("Zoom avant"));
    pane->toolbarButton("preview.zoomIn")->click();
    EXPECT_EQ(pane->state().zoomInTrigger(), 1);
    // Saves a picture of the window when the variable holds a path; the checks do not depend on
    // it.
    if (qEnvironmentVariableIsSet("OVRANE_GRAB"))
        window.grab().save(qEnvironmentVariable("OVRANE_GRAB"));

    // An unreadable file shows its error instead of the scene.
    Object3D* broken = addWithBookmark(QStringLiteral("Cassé"), QStringLiteral("stl"),
                                       write(QStringLiteral("broken.stl"), QByteArray("solid x\nfacet oops")));
    saveAndReload();
    select(broken);
    // The error comes from reading the file, so it arrives some time after the selection. The
    // commands must then be gone from the window as well as from the state.
    ASSERT_TRUE(waitUntil([&] { return pane->state().content() == PreviewPaneState::Content::loadError; }));
    EXPECT_EQ(pane->currentPage(), pane->messageView());
    EXPECT_EQ(CommandRouter::value(&window, CommandRouter::previewCameraCommandsKey), nullptr);
}

// The user turns the appearance dark, then light again, with a model shown: the scene's
// background follows at once (0.08 grey in the dark, white in the light), not at the next
// selection.
TEST_F(PreviewPaneTest, TheSceneBackgroundFollowsTheAppearanceAtOnce)
{
    // The controller and the picker share these defaults, cleared first so that a choice stored by
    // an earlier run does not count.
    UserDefaults defaults(QStringLiteral("ovrane-test-preview-appearance"));
    defaults.clear();
    AppearanceController appearance(defaults);
    AppearancePicker picker(defaults);
    picker.choose(AppAppearance::light);
    QMainWindow window;
    PreviewPane* pane = showCube(window, {640, 480});
    // The pane's sceneView() is the preview widget; the inner call gives the SceneView that draws,
    // whose frames are tested here.
    SceneView* scene = pane->sceneView()->sceneView();
    // A corner of the scene, away from the model and the floating bars, as painted.
    const auto corner = [&] {
        // Empty while the latest state is not drawn yet: frames come from another thread, and a
        // picture grabbed too early would still show the former background.
        return scene->isFrameCurrent() ? std::optional<QRgb>(scene->grab().toImage().pixel(3, 3)) : std::nullopt;
    };
    // The tolerance of 3 per channel, tighter than the default 12, allows for rounding: 0.08 × 255
    // = 20.4.
    const auto painted = [&](QColor colour) {
        return waitUntil([&] { return corner() && PreviewFixtures::near(*corner(), colour, 3); }, 10000);
    };
    EXPECT_TRUE(painted(Qt::white));
    const QString grabs = qEnvironmentVariable("OVRANE_GRAB_DIR");
    if (!grabs.isEmpty())
        window.grab().save(grabs + QStringLiteral("/preview-light.png"));
    picker.choose(AppAppearance::dark);
    // No selection or pane call comes between the choice and this check: the change of appearance
    // alone must repaint the scene. On failure the corner's colour is printed in hexadecimal, or 0
    // if the frame is not current.
    EXPECT_TRUE(painted(QColor::fromRgbF(0.08f, 0.08f, 0.08f))) << std::hex << corner().value_or(0);
    if (!grabs.isEmpty())
        window.grab().save(grabs + QStringLiteral("/preview-dark.png"));
    picker.choose(AppAppearance::light);
    EXPECT_TRUE(painted(Qt::white)) << std::hex << corner().value_or(0);
}

// The clipping bar, then the measuring tool, in a pane too narrow for the axes' full titles:
// turning the measuring tool on lays the bars out again, and the clipping bar keeps room for
// every title it shows (no title cut or drawn over the next).
TEST_F(PreviewPaneTest, TheClippingBarKeepsRoomForItsTitlesWhenTheMeasuringToolComes)
{
    QMainWindow window;
    PreviewPane* pane = showCube(window, {420, 560});
    ClippingPlaneControls* bar = pane->clippingBar();
    // True when the bar and its axis buttons have at least the width they ask for and no button
    // overlaps the one before. The first is compared with a null rectangle, which intersects
    // nothing.
    const auto roomy = [&] {
        if (bar->width() < bar->sizeHint().width())
            return false;
        QRect previous;
        for (const ClippingAxis axis : ClippingAxis::allCases()) {
            QToolButton* button = bar->axisButton(axis);
            const QRect shown = button->geometry();
            if (button->width() < button->sizeHint().width() || shown.intersects(previous))
                return false;
            previous = shown;
        }
        return true;
    };
    pane->toolbarButton("preview.clipping")->click();
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }, 2000));
    // Being visible does not mean being laid out: layout requests are handled by the event loop,
    // so it gets a moment to run before the widths are read.
    QTest::qWait(50);
    ASSERT_TRUE(roomy());
    pane->toolbarButton("preview.measure")->click();
    ASSERT_TRUE(waitUntil([&] { return pane->measuringBar()->isVisible(); }, 2000));
    QTest::qWait(50);
    // A failure prints the width, the width asked for and the title shown on the x button, which
    // tells whether the titles had been shortened.
    EXPECT_TRUE(roomy()) << bar->width() << " < " << bar->sizeHint().width() << ", "
                         << bar->axisButton(ClippingAxis::x)->text().toStdString();
    EXPECT_LE(bar->geometry().right(), pane->width());
    const QString grabs = qEnvironmentVariable("OVRANE_GRAB_DIR");
    // Pictures in both appearances for a person to look at, made when a folder is given; no check
    // reads them.
    if (!grabs.isEmpty()) {
        UserDefaults defaults(QStringLiteral("ovrane-test-preview-bars"));
        defaults.clear();
        AppearanceController appearance(defaults);
        AppearancePicker picker(defaults);
        for (const AppAppearance look : {AppAppearance::light, AppAppearance::dark}) {
            picker.choose(look);
            QTest::qWait(100);
            window.grab().save(grabs + (look == AppAppearance::dark ? QStringLiteral("/preview-bars-dark.png")
                                                                    : QStringLiteral("/preview-bars.png")));
        }
    }
}

TEST_F(PreviewPaneTest, ANarrowPaneHidesTheLeastImportantToolbarButtonsRatherThanShrinkingThem)
{
    Object3D* cube = addCube(QStringLiteral("Cube"));
    saveAndReload();
    QMainWindow window;
    PreviewPane* pane = showPane(window, {337, 500}); // the pane's width in a 1280-pixel catalogue window
    select(cube);
    ASSERT_TRUE(waitUntil([&] { return pane->toolbar() && pane->toolbar()->isVisible(); }));
    auto shown = [&](const char* identifier) { return pane->toolbarButton(identifier)->isVisible(); };
    // True when the toolbar has the width it asks for and ends inside the pane, and its visible
    // buttons are not squeezed. Hidden buttons are skipped: their width says nothing about the
    // present layout.
    auto natural = [&] {
        QWidget* bar = pane->toolbar();
        if (bar->width() < bar->sizeHint().width() || bar->geometry().right() >= pane->width())
            return false;
        for (const auto& control : PreviewPane::toolbarControls())
            if (QToolButton* button = pane->toolbarButton(control.identifier);
                button->isVisible() && button->width() < button->sizeHint().width())
                return false;
        return true;
    };
    ASSERT_TRUE(waitUntil(natural, 2000));
    EXPECT_FALSE(shown("preview.stats"));
    for (const char* kept : {"preview.clipping", "preview.measure", "preview.resetCamera"})
        EXPECT_TRUE(shown(kept)) << kept;
    // What has no room is offered in the overflow menu, and acts from there.
    ASSERT_TRUE(pane->overflowButton()->isVisible());
    QMenu* more = pane->overflowButton()->menu();
    // Emitted by hand so that the menu prepares its actions as if it were opening, without a popup
    // on the screen.
    emit more->aboutToShow();
    QStringList offered;
    for (QAction* action : more->actions())
        offered.append(action->text());
    EXPECT_TRUE(offered.contains(QStringLiteral("Afficher les statistiques de rendu"))) << offered.join(", ").toStdString();
    // The two sides are booleans, so unequal means exactly one is true: a control is either shown
    // in the bar or offered in the menu, not both and not neither. A menu entry is matched by its
    // button's tooltip.
    for (const auto& control : PreviewPane::toolbarControls())
        EXPECT_NE(shown(control.identifier), offered.contains(pane->toolbarButton(control.identifier)->toolTip()))
            << control.identifier;
    for (QAction* action : more->actions())
        if (action->text() == QStringLiteral("Afficher les statistiques de rendu"))
            action->trigger();
    EXPECT_TRUE(pane->state().displayOptions().showStatistics);
    // The clipping bar keeps its titles apart: the axes go down to their letters.
    pane->toolbarButton("preview.clipping")->click();
    ASSERT_TRUE(waitUntil([&] { return pane->clippingBar()->isVisible(); }, 2000));
    EXPECT_LE(pane->clippingBar()->width(), pane->width());
    for (const ClippingAxis axis : ClippingAxis::allCases()) {
        QToolButton* button = pane->clippingBar()->axisButton(axis);
        // The text may be shortened to fit, but the tooltip keeps the axis's full title.
        EXPECT_GE(button->width(), button->sizeHint().width()) << axis.title().toStdString();
        EXPECT_EQ(button->toolTip(), axis.title());
    }

    // With room again, every button comes back.
    window.resize(900, 500);
    // Waits for the button and the widths together, as the bar may show its buttons before the new
    // layout has settled.
    ASSERT_TRUE(waitUntil([&] { return shown("preview.stats") && natural(); }, 2000));
    for (const auto& control : PreviewPane::toolbarControls())
        EXPECT_TRUE(shown(control.identifier)) << control.identifier;
    EXPECT_FALSE(pane->overflowButton()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !pane->clippingBar()->isCompact(); }, 2000));
    EXPECT_EQ(pane->clippingBar()->axisButton(ClippingAxis::y)->text(), QStringLiteral("Y (profondeur)"));
}

} // namespace
