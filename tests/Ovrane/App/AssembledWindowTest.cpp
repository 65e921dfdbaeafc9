// The catalogue and viewer windows as the application assembles them, driven as a user would:
// the menus follow what the focused window publishes, the grid's three ways of opening an
// object, the routes to the settings panes, stopping an import, repairing a location, a file
// moved away, undo in a viewer window and from the inspector, the Edit menu's items, the tags
// pane following the window, and the shortcuts of the windows without a menu bar.

#include "Settings/AppAppearance.h"
#include "App/AppController.h"
#include "App/AppServices.h"
#include "App/CatalogCommandsWiring.h"
#include "App/CatalogWindowRegistration.h"
#include "App/ExternalRequest.h"
#include "App/LaunchEnvironment.h"
#include "App/ObjectViewerRegistration.h"
#include "App/ObjectViewerTabs.h"
#include "App/SettingsRegistration.h"
#include "App/WindowManager.h"
#include "Catalog/LibraryViewModel.h"
#include "Backup/BackupCoordinator.h"
#include "Backup/BackupDestinationStore.h"
#include "CatalogWindow/CatalogGridView.h"
#include "CatalogWindow/CatalogItemModel.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "CatalogWindow/CatalogWindowEnvironment.h"
#include "Commands/CatalogMenuCommands.h"
#include "Concurrency/WorkPools.h"
#include "Defaults/StoredSetting.h"
#include "Defaults/UserDefaults.h"
#include "FileAccess/DeviceFileAccess.h"
#include "ImportExport/CatalogImporter.h"
#include "Insights/ObjectInsight.h"
#include "Insights/ObjectInsightsStore.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Preview/PreviewPane.h"
#include "Preview/PreviewPaneState.h"
#include "Preview/PaneMessageView.h"
#include "Settings/PrintingPane.h"
#include "Settings/SettingsPane.h"
#include "Settings/SettingsPresenter.h"
#include "Settings/SettingsWindow.h"
#include "Settings/TagsPane.h"
#include "Settings/TagsSettingsState.h"
#include "Shared/CatalogUndo.h"
#include "Shared/CommandRouter.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Viewer/ObjectViewerWindow.h"
#include "Widgets/StarRatingView.h"
#include "Widgets/TagsFieldView.h"

#include "TestSupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace {

// Keeps every thread of a pool busy until released, so that work handed to it waits its turn.
class PoolHold {
public:
    explicit PoolHold(QThreadPool& pool)
        : m_gate(m_release.get_future().share())
    {
        const int threads = pool.maxThreadCount();
        auto started = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < threads; ++i)
            pool.start([gate = m_gate, started] {
                started->fetch_add(1);
                gate.wait();
            });
        while (started->load() < threads)
            std::this_thread::yield();
    }
    ~PoolHold() { release(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;
    void release()
    {
        if (!m_released) {
            m_released = true;
            m_release.set_value();
        }
    }

private:
    std::promise<void> m_release;
    std::shared_future<void> m_gate;
    bool m_released = false;
};

using enum CatalogMenuItem;

// A tetrahedron, ten millimetres a side.
constexpr const char* tetrahedron = "solid t\n"
                                    "facet normal 0 0 -1\n outer loop\n  vertex 0 0 0\n  vertex 0 10 0\n  vertex 10 0 0\n endloop\nendfacet\n"
                                    "facet normal 0 -1 0\n outer loop\n  vertex 0 0 0\n  vertex 10 0 0\n  vertex 0 0 10\n endloop\nendfacet\n"
                                    "facet normal -1 0 0\n outer loop\n  vertex 0 0 0\n  vertex 0 0 10\n  vertex 0 10 0\n endloop\nendfacet\n"
                                    "facet normal 1 1 1\n outer loop\n  vertex 10 0 0\n  vertex 0 10 0\n  vertex 0 0 10\n endloop\nendfacet\n"
                                    "endsolid t\n";

// The running application as the entry point assembles it, without its event loop.
struct AssembledApplication {
    QTemporaryDir data;
    LaunchEnvironment environment;
    AppServices services{environment}; // outlives the windows
    AppController controller{environment};
    ObjectInsightsStore insights{environment.sharedDeviceFileAccess()};
    std::unique_ptr<SettingsPresenter> settings;
    ObjectViewerTabs* tabs = nullptr;

    explicit AssembledApplication(QStringList arguments = {QStringLiteral("ovrane"), QStringLiteral("-ui-testing")},
                                  const std::function<void(const QString& data)>& before = {})
        : environment(prepared(data, arguments, before))
    {
        environment.appDefaults().setValue(QLatin1String(CatalogWindowEnvironment::hasSeenWelcomeKey), true);
        CatalogCommandsWiring::installApplication(controller);
        settings = SettingsRegistration::install(controller);
        CatalogWindowRegistration::install(controller, insights, services, *settings);
        tabs = ObjectViewerRegistration::install(controller, insights, services, *settings, &controller);
    }
    ~AssembledApplication()
    {
        for (QWidget* window : controller.windows().windowsInOrder())
            window->close();
        delete tabs;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The search index's queued work reads this application's store: it ends before the
        // store goes (the next test's application would otherwise meet it).
        WorkPools::searchIndex().waitForDone();
    }
    static LaunchEnvironment::Options prepared(const QTemporaryDir& data, const QStringList& arguments,
                                               const std::function<void(const QString&)>& before)
    {
        if (before)
            before(data.path());
        return {arguments, QProcessEnvironment(), data.path(), data.path()};
    }

    ModelContext& context() { return environment.sharedModelContainer().mainContext(); }
    CatalogMenuCommands& menus() { return *CatalogCommandsWiring::menus(); }
    QAction* action(CatalogMenuItem item) { return menus().action(item); }

    // A catalogued STL file (a real one unless `written` is false).
    Object3D* addObject(const QString& name, bool written = true)
    {
        const QString path = data.filePath(name + QStringLiteral(".stl"));
        if (written)
            TestSupport::writeFile(path, tetrahedron);
        auto* object = new Object3D(name, QUrl::fromLocalFile(path), QStringLiteral("stl"), 400, QStringLiteral("Atelier"),
                                    std::nullopt, std::nullopt, std::nullopt);
        context().insert(object);
        EXPECT_TRUE(context().save().hasValue());
        return object;
    }

    // The record the window's state shows for an object, selected there as a click would.
    static Object3D* select(CatalogWindowContent& content, Object3D* object)
    {
        Object3D* shown = content.viewModel()->snapshot().objectsByID().value(object->persistentModelID());
        EXPECT_NE(shown, nullptr);
        if (shown)
            content.viewModel()->selection().selectOnly(shown);
        return shown;
    }
    // A widget of the window by its object name, once it is there and shown.
    template <class T>
    static T* shownChild(QWidget* window, const QString& name)
    {
        T* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                found = window->findChild<T*>(name);
                return found && found->isVisibleTo(window);
            },
            10000);
        return found && found->isVisibleTo(window) ? found : nullptr;
    }

    // The active main window and its content once its catalogue is shown (no content when it
    // does not come).
    std::pair<QMainWindow*, CatalogWindowContent*> openCatalogue()
    {
        QMainWindow* window = openActiveMainWindow();
        return {window, builtContent(window)};
    }

    QMainWindow* openActiveMainWindow()
    {
        QMainWindow* window = controller.windows().openMainWindow();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }
    static bool activate(QWidget* window)
    {
        window->raise();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }
    // The window's content once its catalogue is shown; none when it does not come.
    static CatalogWindowContent* builtContent(QMainWindow* window)
    {
        CatalogWindowContent* content = nullptr;
        const bool built = QTest::qWaitFor(
            [&] {
                content = qobject_cast<CatalogWindowContent*>(window->centralWidget());
                return content && content->viewModel() && content->grid();
            },
            10000);
        return built ? content : nullptr;
    }
};

// Saves a picture of the widget, light and dark, when OVRANE_GRAB_DIR names a folder (to look at
// it by eye); `show` brings the widget on screen again after the appearance changed.
void grabLightAndDark(AssembledApplication& app, const char* name, const std::function<QWidget*()>& show)
{
    const QString folder = qEnvironmentVariable("OVRANE_GRAB_DIR");
    if (folder.isEmpty())
        return;
    AppearancePicker picker(app.environment.appDefaults());
    for (AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        picker.choose(appearance);
        QWidget* widget = show();
        QTest::qWait(100);
        widget->grab().save(folder + QLatin1Char('/') + QLatin1String(name)
                            + (appearance == AppAppearance::dark ? QStringLiteral("-dark.png") : QStringLiteral(".png")));
    }
    picker.choose(AppAppearance::system);
}

QMenu* menuTitled(QMainWindow* window, const QString& title)
{
    for (QAction* top : window->menuBar()->actions())
        if (top->text() == title)
            return top->menu();
    return nullptr;
}

QPushButton* buttonTitled(QWidget* root, const QString& title)
{
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->text() == title && button->isVisibleTo(root))
            return button;
    return nullptr;
}

} // namespace

// A window becomes active before its catalogue state exists (every launch, every new window):
// the commands it publishes once the state is built enable the menu items at once, without a
// menu being opened.
TEST(AssembledWindow, TheMenusFollowTheCommandsAWindowPublishesOnceActive)
{
    AssembledApplication app;
    QMainWindow* window = app.openActiveMainWindow();
    ASSERT_EQ(CommandRouter::value(window, CommandRouter::catalogWindowCommandsKey), nullptr)
        << "the state was built before the window became active: nothing to test";
    EXPECT_FALSE(app.action(importFolder)->isEnabled());
    ASSERT_NE(AssembledApplication::builtContent(window), nullptr);
    for (CatalogMenuItem item : {importFolder, importFiles, newLibrary, exportLibraries, importLibrary})
        EXPECT_TRUE(QTest::qWaitFor([&] { return app.action(item)->isEnabled(); }, 5000)) << int(item);
}

// With an object shown, the preview's items of "Présentation" are enabled and act on the
// preview of the focused window: the main window's, then a viewer window's.
TEST(AssembledWindow, ThePreviewItemsActOnTheShownObjectInTheMainAndViewerWindows)
{
    AssembledApplication app;
    Object3D* cube = app.addObject(QStringLiteral("Cube"));
    QMainWindow* window = app.openActiveMainWindow();
    CatalogWindowContent* content = AssembledApplication::builtContent(window);
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(app.action(wireframe)->isEnabled());
    content->viewModel()->selection().selectOnly(content->viewModel()->snapshot().objectsByID().value(cube->persistentModelID()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.action(wireframe)->isEnabled(); }, 5000));
    for (CatalogMenuItem item : {boundingBox, neutralBackground, statistics, clipping, measuring, zoomIn, zoomOut,
                                 resetCamera, rotateLeft})
        EXPECT_TRUE(app.action(item)->isEnabled()) << int(item);
    auto* preview = window->findChild<PreviewPane*>();
    ASSERT_NE(preview, nullptr);
    const int resets = preview->state().cameraResetTrigger();
    content->grid()->itemsView()->setFocus();
    QTest::keyClick(content->grid()->itemsView(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(preview->state().cameraResetTrigger(), resets + 1);
    app.action(wireframe)->trigger();
    EXPECT_TRUE(preview->state().displayOptions().showWireframe);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.action(wireframe)->isChecked(); }, 2000));
    grabLightAndDark(app, "assembled-presentation-menu", [&]() -> QWidget* {
        QMenu* view = menuTitled(window, QStringLiteral("Présentation"));
        view->popup(window->mapToGlobal(QPoint(200, 0)));
        return view;
    });
    if (QMenu* view = menuTitled(window, QStringLiteral("Présentation")))
        view->close();

    QMainWindow* viewer = app.controller.windows().openObjectViewer(cube->persistentModelID().toText());
    ASSERT_TRUE(AssembledApplication::activate(viewer));
    PreviewPane* viewerPreview = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (viewerPreview = viewer->findChild<PreviewPane*>()) != nullptr; }, 5000));
    // The viewer publishes no catalogue commands, its own inspector and its preview's camera.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app.action(resetCamera)->isEnabled() && !app.action(importFolder)->isEnabled(); }, 5000));
    EXPECT_TRUE(app.action(toggleInspector)->isEnabled());
    EXPECT_FALSE(app.action(wireframe)->isChecked()); // the viewer's own switches
    const int viewerResets = viewerPreview->state().cameraResetTrigger();
    QTest::keyClick(viewerPreview, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(viewerPreview->state().cameraResetTrigger(), viewerResets + 1);
    EXPECT_EQ(preview->state().cameraResetTrigger(), resets + 1);
    app.action(boundingBox)->trigger();
    EXPECT_FALSE(viewerPreview->state().displayOptions().showBoundingBox);
    EXPECT_TRUE(preview->state().displayOptions().showBoundingBox);
}

// The grid's ways of opening an object reach the viewer windows as they are asked: a double
// click opens a viewer that later ones join as tabs; Return and the context item open one in a
// window of its own.
TEST(AssembledWindow, ReturnTheContextItemAndTheDoubleClickOpenTheirViewers)
{
    AssembledApplication app;
    QList<Object3D*> objects;
    for (const char* name : {"A", "B", "C", "D"})
        objects << app.addObject(QString::fromLatin1(name), false);
    QMainWindow* window = app.openActiveMainWindow();
    CatalogWindowContent* content = AssembledApplication::builtContent(window);
    ASSERT_NE(content, nullptr);
    CatalogGridView* grid = content->grid();
    LibraryViewModel& state = *content->viewModel();
    // The example library's objects are there too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->model().objects().contains(objects[3]); }, 5000));
    const auto viewerOf = [&](int i) { return app.controller.windows().objectViewer(objects[i]->persistentModelID().toText()); };
    const auto doubleClick = [&](int i) {
        QWidget* viewport = grid->itemsView()->viewport();
        const QModelIndex index = grid->model().index(int(grid->model().objects().indexOf(objects[i])));
        grid->itemsView()->scrollTo(index);
        const QPointF at = grid->itemsView()->visualRect(index).center();
        for (quint64 time : {quint64(1000000), quint64(1000100)}) {
            QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
            press.setTimestamp(time);
            QApplication::sendEvent(viewport, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
            release.setTimestamp(time + 1);
            QApplication::sendEvent(viewport, &release);
        }
    };

    doubleClick(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewerOf(0) != nullptr; }, CatalogGridView::doubleClickWindow() + 5000));

    // Return: a window of its own, which A does not join.
    ASSERT_TRUE(AssembledApplication::activate(window));
    state.selection().selectOnly(objects[1]);
    grid->itemsView()->setFocus();
    QTest::keyClick(grid->itemsView(), Qt::Key_Return);
    ASSERT_NE(viewerOf(1), nullptr);
    EXPECT_FALSE(app.tabs->isGrouped(viewerOf(1)));
    EXPECT_FALSE(app.tabs->isGrouped(viewerOf(0)));

    // The context item "Ouvrir dans une fenêtre indépendante": a window of its own too.
    QMenu menu;
    emit grid->objectContextMenuRequested(&menu, objects[3]);
    ASSERT_FALSE(menu.actions().isEmpty());
    ASSERT_EQ(menu.actions().first()->text(), QStringLiteral("Ouvrir dans une fenêtre indépendante"));
    menu.actions().first()->trigger();
    ASSERT_NE(viewerOf(3), nullptr);
    EXPECT_FALSE(app.tabs->isGrouped(viewerOf(3)));

    // A double click on C: a tab beside A, the viewer opened the same way before it.
    ASSERT_TRUE(AssembledApplication::activate(window));
    doubleClick(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewerOf(2) != nullptr; }, CatalogGridView::doubleClickWindow() + 5000));
    EXPECT_TRUE(app.tabs->isGrouped(viewerOf(2)));
    EXPECT_TRUE(app.tabs->isGrouped(viewerOf(0)));
    EXPECT_FALSE(app.tabs->isGrouped(viewerOf(1)));
    EXPECT_FALSE(app.tabs->isGrouped(viewerOf(3)));
}

// An object opened from outside ("ovrane ovrane://object/ID") while the search field is being
// edited: it is scrolled to, and the window's commands act on it at once, the menu item as its
// shortcut.
TEST(AssembledWindow, AnObjectOpenedFromOutsideTakesTheWindowsCommands)
{
    AssembledApplication app;
    Object3D* wanted = app.addObject(QStringLiteral("Support"), false); // last by name, far below the top
    Object3D* other = app.addObject(QStringLiteral("Cale"), false);
    for (int i = 0; i < 60; ++i)
        app.addObject(QStringLiteral("Pièce %1").arg(i, 2, 10, QLatin1Char('0')), false);
    QMainWindow* window = app.openActiveMainWindow();
    CatalogWindowContent* content = AssembledApplication::builtContent(window);
    ASSERT_NE(content, nullptr);
    const auto viewerOf = [&](Object3D* object) {
        return app.controller.windows().objectViewer(object->persistentModelID().toText());
    };

    for (const bool byShortcut : {true, false}) {
        Object3D* object = byShortcut ? wanted : other;
        ASSERT_TRUE(AssembledApplication::activate(window));
        QLineEdit* search = content->grid()->searchField();
        search->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return search->hasFocus(); }, 5000));
        app.controller.handle(ExternalRequest::fromArguments(
            {QStringLiteral("ovrane://object/") + object->searchIdentifier()}, QDir::currentPath()));
        ASSERT_EQ(content->viewModel()->selection().selectedObject(), object);
        EXPECT_FALSE(search->hasFocus());
        QAbstractItemView* items = content->grid()->itemsView();
        const QModelIndex index = content->grid()->model().index(int(content->grid()->model().objects().indexOf(object)));
        EXPECT_TRUE(items->viewport()->rect().contains(items->visualRect(index))) << object->name().toStdString();
        if (byShortcut)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ControlModifier);
        else
            app.action(openInWindow)->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return viewerOf(object) != nullptr; }, 5000)) << (byShortcut ? "Ctrl+Bas" : "menu");
    }
}

// The measures a window's analysis puts in a record reach the store a moment later, in a
// viewer as in the catalogue window: nothing is left unsaved in the context every window
// shares, where it would make each change from elsewhere read the whole catalogue again.
TEST(AssembledWindow, TheMeasuresAWindowReadsReachTheStore)
{
    AssembledApplication app;
    Object3D* shown = app.addObject(QStringLiteral("Tétraèdre"));
    QMainWindow* viewer = app.controller.windows().openObjectViewer(shown->persistentModelID().toText());
    auto* content = viewer->findChild<ObjectViewerWindow*>();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->meshGeometryVersion() == 1; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app.context().hasChanges(); }, 10000));
    auto other = app.environment.sharedModelContainer().makeContext();
    ASSERT_TRUE(other);
    const QList<Object3D*> stored = (*other)->fetch<Object3D>().value();
    const auto found = std::find_if(stored.begin(), stored.end(), [](Object3D* o) { return o->name() == QStringLiteral("Tétraèdre"); });
    ASSERT_NE(found, stored.end());
    EXPECT_EQ((*found)->meshGeometryVersion(), 1);
    EXPECT_NEAR((*found)->meshWidthMM(), 10.0, 1e-6);
}

// The three ways a user stops the import a window shows: "Arrêter" clicked, Escape in the grid,
// Ctrl+. (the menu item's shortcut).
namespace {

std::array<std::function<void()>, 3> waysToStopAnImport(CatalogGridView& grid)
{
    return {
        [&grid] { QTest::mouseClick(grid.importCapsule()->findChild<QPushButton*>(QStringLiteral("import.stop")), Qt::LeftButton); },
        [&grid] { QTest::keyClick(grid.itemsView(), Qt::Key_Escape); },
        [&grid] { QTest::keyClick(grid.itemsView(), Qt::Key_Period, Qt::ControlModifier); },
    };
}

} // namespace

// "Arrêter", Escape in the grid and Ctrl+. stop the import the window shows, whichever part of
// the run is under way: here the dropped file is being read and the folder waits its turn.
TEST(AssembledWindow, StopEscapeAndCtrlPeriodStopARunningImport)
{
    AssembledApplication app;
    QMainWindow* window = app.openActiveMainWindow();
    CatalogWindowContent* content = AssembledApplication::builtContent(window);
    ASSERT_NE(content, nullptr);
    LibraryViewModel& state = *content->viewModel();
    CatalogGridView* grid = content->grid();
    const QString folder = app.data.filePath(QStringLiteral("dossier"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < 3; ++i)
        TestSupport::writeFile(folder + QStringLiteral("/f%1.stl").arg(i), tetrahedron);

    const auto ways = waysToStopAnImport(*grid);
    int round = 0;
    for (const auto& stop : ways) {
        SCOPED_TRACE(round);
        const QString dropped = app.data.filePath(QStringLiteral("lache%1.stl").arg(round++));
        TestSupport::writeFile(dropped, tetrahedron);
        const qsizetype before = state.snapshot().objects().size();
        grid->itemsView()->setFocus();
        // The background work waits until the stop: on a busy machine each step could
        // otherwise end before the next is attached, and the whole run within this call.
        PoolHold hold(WorkPools::general());
        QFuture<int> run = state.imports().importItems({dropped, folder});
        ASSERT_TRUE(grid->importCapsule()->isVisibleTo(grid));
        // The menu item follows the run at the next turn (the shortcut fires only while it is
        // enabled); that turn is not let run here, so the file is still being read.
        app.menus().refresh();
        ASSERT_TRUE(app.action(stopImport)->isEnabled());
        stop();
        hold.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.isFinished(); }, 10000));
        EXPECT_FALSE(state.imports().importer().isImporting());
        EXPECT_FALSE(grid->importCapsule()->isVisibleTo(grid));
        // The file read before the stop stays; the folder's files never came.
        EXPECT_EQ(run.result(), 1);
        EXPECT_EQ(state.snapshot().objects().size(), before + 1);
        // The folder is the same each round: nothing of it was ever imported.
        for (Object3D* object : state.snapshot().objects())
            EXPECT_FALSE(object->name().startsWith(QLatin1Char('f'))) << object->name().toStdString();
    }
}

// A folder import as a user meets it: a real folder of 2,400 small files opened from outside
// (another start of `ovrane DIR`, a file manager's "Open with"), stopped with "Arrêter", Escape
// or Ctrl+. once the window says how many files it found: the scan is over and the objects are
// being written, when the stop used to change nothing. Nothing holds or orders the work, so the
// stop lands wherever the import is; it ends there: at most the batch being written comes in
// after it, and the notice says how many objects came, which is what the catalogue holds.
TEST(AssembledWindow, AFolderImportStoppedOnceItsCountShowsEndsThereAndSaysHowFarItWent)
{
    AssembledApplication app;
    QMainWindow* window = app.openActiveMainWindow();
    CatalogWindowContent* content = AssembledApplication::builtContent(window);
    ASSERT_NE(content, nullptr);
    LibraryViewModel& state = *content->viewModel();
    CatalogGridView* grid = content->grid();
    CatalogImporter& importer = state.imports().importer();
    auto* count = grid->importCapsule()->findChild<QLabel*>();
    ASSERT_NE(count, nullptr);
    auto stored = app.environment.sharedModelContainer().makeContext();
    ASSERT_TRUE(stored);
    const auto storedCount = [&] { return (*stored)->fetchCount<Object3D>().value(); };

    const auto ways = waysToStopAnImport(*grid);
    constexpr int files = 2400;
    constexpr int writtenAtOnce = 200; // what the import writes per transaction
    int round = 0;
    int landedBeforeTheEnd = 0;
    for (const auto& stop : ways) {
        SCOPED_TRACE(round);
        const QString folder = app.data.filePath(QStringLiteral("lot%1").arg(round));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < files; ++i)
            TestSupport::writeFile(folder + QStringLiteral("/piece%1-%2.stl").arg(round).arg(i),
                                   QByteArrayLiteral("solid p\nendsolid p\n"));
        ++round;
        const qint64 before = storedCount();
        state.status().setOperationNotice(std::nullopt);
        grid->itemsView()->setFocus();

        app.controller.openURLs({QUrl::fromLocalFile(folder)});
        // The overlay says how many files were found: all of them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return importer.discoveredFileCount() == files && count->isVisibleTo(grid); }, 60000));
        EXPECT_EQ(count->text(), QStringLiteral("Analyse de « %1 » : %2 fichiers 3D trouvés").arg(QDir(folder).dirName()).arg(files));
        const qint64 atStop = storedCount() - before;
        stop();
        // Any stop while "Arrêter" shows is said, even one that came after the last write.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !importer.isImporting() && state.status().operationNotice(); }, 30000));
        EXPECT_FALSE(grid->importCapsule()->isVisibleTo(grid));

        // It ended at the stop: at most the batch being written came in after it.
        const qint64 imported = storedCount() - before;
        EXPECT_LE(imported, atStop + writtenAtOnce);
        if (atStop + writtenAtOnce < files) {
            ++landedBeforeTheEnd;
            EXPECT_LT(imported, files);
        }
        // The notice says how many came in, and the window shows them.
        const OperationNotice notice = *state.status().operationNotice();
        EXPECT_EQ(notice.title(), QStringLiteral("Import partiel"));
        const QString said = notice.message.section(QLatin1Char('\n'), 0, 0);
        EXPECT_EQ(said, QStringLiteral("Import arrêté : %1 %2 sur %3 fichiers 3D trouvés.")
                            .arg(QLocale().toString(imported), imported <= 1 ? QStringLiteral("objet importé") : QStringLiteral("objets importés"),
                                 QLocale().toString(files)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return state.snapshot().objects().size() == before + imported; }, 10000));
        EXPECT_FALSE(QTest::qWaitFor([&] { return storedCount() != before + imported; }, 500)) << "the import went on after the stop";
    }
    // A machine so busy that every import was over before its stop was heard proves nothing.
    if (landedBeforeTheEnd == 0)
        GTEST_SKIP() << "every import had written everything before its stop";
}

// After "Réparer l'emplacement…" the preview reads the file from its new place at once: the
// load error of the old place goes, and so does the preview's absence from the menus.
TEST(AssembledWindow, ARepairedLocationIsReadAtOnce)
{
    AssembledApplication app;
    Object3D* boat = app.addObject(QStringLiteral("Bateau"), false);
    QMainWindow* window = app.openActiveMainWindow();
    CatalogWindowContent* content = AssembledApplication::builtContent(window);
    ASSERT_NE(content, nullptr);
    LibraryViewModel& state = *content->viewModel();
    Object3D* shown = state.snapshot().objectsByID().value(boat->persistentModelID());
    ASSERT_NE(shown, nullptr);
    state.selection().selectOnly(shown);
    auto* preview = window->findChild<PreviewPane*>();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->state().loadErrorMessage().has_value(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app.action(wireframe)->isEnabled(); }, 2000));

    const QString moved = app.data.filePath(QStringLiteral("ailleurs"));
    ASSERT_TRUE(QDir().mkpath(moved));
    TestSupport::writeFile(moved + QStringLiteral("/Bateau.stl"), tetrahedron);
    state.imports().relocate(shown, moved + QStringLiteral("/Bateau.stl"));
    ASSERT_FALSE(state.status().lastError().has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview->state().liveDimensions().has_value(); }, 10000));
    EXPECT_FALSE(preview->state().loadErrorMessage().has_value());
    EXPECT_EQ(preview->state().content(), PreviewPaneState::Content::scene);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.action(wireframe)->isEnabled(); }, 2000));
    // The inspector's "Géométrie 3D" shows the figures of the model the preview shows.
    QWidget* geometry = AssembledApplication::shownChild<QWidget>(window, QStringLiteral("inspector.geometry"));
    ASSERT_NE(geometry, nullptr);
    const auto shownTexts = [&] {
        QStringList texts;
        for (QLabel* label : geometry->findChildren<QLabel*>())
            if (label->isVisibleTo(window) && !label->text().isEmpty())
                texts.append(label->text());
        return texts;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownTexts().contains(QStringLiteral("Triangles")); }, 10000))
        << shownTexts().join(QStringLiteral(" | ")).toStdString();
}

// A viewer window's state registers its edits on the one catalogue undo, as a catalogue
// window's does.
TEST(AssembledWindow, AViewerWindowsEditsAreUndoneLikeAnyOther)
{
    AssembledApplication app;
    Object3D* cube = app.addObject(QStringLiteral("Cube"), false);
    QMainWindow* window = app.controller.windows().openObjectViewer(cube->persistentModelID().toText());
    auto* viewer = qobject_cast<ObjectViewerWindow*>(window->centralWidget());
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->viewModel() != nullptr; }, 5000));
    LibraryViewModel& state = *viewer->viewModel();
    Object3D* shown = state.snapshot().objectsByID().value(cube->persistentModelID());
    ASSERT_NE(shown, nullptr);
    state.edits().setRating(4, {shown});
    QCoreApplication::processEvents();
    CatalogUndo& undo = app.environment.sharedCatalogUndo();
    EXPECT_EQ(undo.undoMenuTitle(), QStringLiteral("Annuler « Noter »"));
    undo.undo();
    EXPECT_EQ(shown->rating(), 0);
}

// The manual, About and settings windows have no menu bar: Ctrl+, Ctrl+W and Ctrl+Q act there
// all the same.
TEST(AssembledWindow, TheWindowsWithoutMenusTakeTheApplicationShortcuts)
{
    AssembledApplication app;
    WindowManager& windows = app.controller.windows();
    for (QWidget* (WindowManager::*open)() : {&WindowManager::openAbout, &WindowManager::openLivret}) {
        QPointer<QWidget> window = (windows.*open)();
        ASSERT_TRUE(AssembledApplication::activate(window));
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        ASSERT_NE(windows.settingsWindow(), nullptr);
        windows.settingsWindow()->close();
        // Gone before the next key, as between two key presses of a user.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(windows.settingsWindow(), nullptr);
        ASSERT_TRUE(AssembledApplication::activate(window));
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window; }, 2000));
    }
    QWidget* settings = windows.openSettings();
    ASSERT_TRUE(AssembledApplication::activate(settings));
    EXPECT_FALSE(app.controller.isQuitting());
    QTest::keyClick(settings, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(app.controller.isQuitting());
}

// The three buttons that lead to a settings pane, clicked in the assembled window: the store
// banner's, the inspector's printing button and the link of the backup notice.
TEST(AssembledWindow, EachSettingsButtonOpensItsPane)
{
    {
        // A damaged store: the window runs on a temporary catalogue and says so.
        AssembledApplication app({QStringLiteral("ovrane")}, [](const QString& data) {
            TestSupport::writeFile(QDir(data).filePath(QStringLiteral("default.store")), "ceci n'est pas une base");
        });
        QMainWindow* window = app.openActiveMainWindow();
        CatalogWindowContent* content = AssembledApplication::builtContent(window);
        ASSERT_NE(content, nullptr);
        QPushButton* banner = buttonTitled(window, QStringLiteral("Réglages de la base…"));
        ASSERT_NE(banner, nullptr);
        banner->click();
        ASSERT_NE(app.settings->content(), nullptr);
        EXPECT_EQ(app.settings->content()->selectedPane(), SettingsPane::database);
    }
    // A run with its backups, whose copies have no place chosen yet: they go to this computer
    // and the notice says so.
    QTemporaryDir backups;
    UserDefaults backupDefaults(QStringLiteral("ovrane-test-backup-notice"));
    backupDefaults.clear();
    LaunchEnvironment::setBackupCoordinatorFactory([&](ModelContainer& container) {
        return new BackupCoordinator(container, new BackupDestinationStore(backupDefaults, backups.path()),
                                     QStringLiteral("1.0"));
    });
    AssembledApplication app({QStringLiteral("ovrane")});
    ASSERT_NE(app.environment.sharedBackupCoordinator(), nullptr);
    LaunchEnvironment::setBackupCoordinatorFactory({});
    Object3D* cube = app.addObject(QStringLiteral("Cube"));
    QMainWindow* window = app.openActiveMainWindow();
    CatalogWindowContent* content = AssembledApplication::builtContent(window);
    ASSERT_NE(content, nullptr);

    QLabel* link = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QLabel* label : window->findChildren<QLabel*>())
                if (label->isVisibleTo(window) && label->text().contains(QStringLiteral("<a ")))
                    link = label;
            return link != nullptr;
        },
        5000));
    emit link->linkActivated(link->text().section(QStringLiteral("href=\""), 1).section(QLatin1Char('"'), 0, 0));
    ASSERT_NE(app.settings->content(), nullptr);
    EXPECT_EQ(app.settings->content()->selectedPane(), SettingsPane::backups);
    app.controller.windows().settingsWindow()->close();

    ASSERT_TRUE(AssembledApplication::activate(window));
    content->viewModel()->selection().selectOnly(content->viewModel()->snapshot().objectsByID().value(cube->persistentModelID()));
    QPushButton* printing = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The inspector's "Impression" tab.
            if (auto* tab = window->findChild<QAbstractButton*>(QStringLiteral("inspector.tab.print")); tab && !tab->isChecked())
                tab->click();
            printing = buttonTitled(window, QStringLiteral("Décrire une imprimante ou une bobine…"));
            return printing != nullptr;
        },
        10000));
    printing->click();
    ASSERT_NE(app.settings->content(), nullptr);
    EXPECT_EQ(app.settings->content()->selectedPane(), SettingsPane::printing);
    if (!qEnvironmentVariable("OVRANE_GRAB_DIR").isEmpty()) {
        // The spool's form, with what it says of its remainder.
        if (auto* pane = qobject_cast<PrintingPane*>(app.settings->content()->paneWidget(SettingsPane::printing)))
            pane->addSpoolButton()->click();
        grabLightAndDark(app, "assembled-spool-form", [&] { return app.controller.windows().settingsWindow(); });
    }
}

// "Retirer du catalogue" says it cannot be undone, and afterwards Ctrl+Z undoes nothing older in
// its place.
TEST(AssembledWindow, TheRemovalSaysItIsFinalAndLeavesNoOlderStepToUndo)
{
    AssembledApplication app;
    Object3D* a = app.addObject(QStringLiteral("A"), false);
    Object3D* b = app.addObject(QStringLiteral("B"), false);
    QMainWindow* window = app.openActiveMainWindow();
    CatalogWindowContent* content = AssembledApplication::builtContent(window);
    ASSERT_NE(content, nullptr);
    LibraryViewModel& state = *content->viewModel();
    state.edits().setRating(5, {b});
    QCoreApplication::processEvents();
    CatalogUndo& undo = app.environment.sharedCatalogUndo();
    ASSERT_EQ(undo.undoMenuTitle(), QStringLiteral("Annuler « Noter »"));

    const qsizetype before = state.snapshot().objects().size();
    state.selection().selectOnly(a);
    content->grid()->itemsView()->setFocus();
    QTest::keyClick(content->grid()->itemsView(), Qt::Key_Delete);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = window->findChild<QMessageBox*>()) != nullptr; }, 2000));
    EXPECT_TRUE(box->informativeText().endsWith(QStringLiteral("Ce retrait ne pourra pas être annulé.")));
    grabLightAndDark(app, "assembled-removal-confirmation", [&] { return box; });
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.snapshot().objects().size() == before - 1; }, 2000));

    EXPECT_EQ(undo.undoMenuTitle(), QStringLiteral("Annuler"));
    QTest::keyClick(content->grid()->itemsView(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(b->rating(), 5);
}

// The tags pane left open while a tag is typed in the window's inspector lists it, with its
// object, without leaving the pane and coming back.
TEST(AssembledWindow, TheOpenTagsPaneListsATagTypedInTheInspector)
{
    AssembledApplication app;
    Object3D* cube = app.addObject(QStringLiteral("Cube"), false);
    auto [window, content] = app.openCatalogue();
    ASSERT_NE(content, nullptr);
    app.settings->showSettings(SettingsPane::tags);
    auto* pane = qobject_cast<TagsPane*>(app.settings->content()->paneWidget(SettingsPane::tags));
    ASSERT_NE(pane, nullptr);
    auto* tags = pane->findChild<TagsSettingsState*>();
    ASSERT_NE(tags, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tags->isLoading(); }, 10000));
    ASSERT_FALSE(pane->rowTexts().contains(QStringLiteral("PLA · 1")));

    ASSERT_TRUE(AssembledApplication::activate(window));
    ASSERT_NE(AssembledApplication::select(*content, cube), nullptr);
    auto* field = AssembledApplication::shownChild<TagsFieldView>(window, QStringLiteral("inspector.tags"));
    ASSERT_NE(field, nullptr);
    field->field()->setFocus();
    QTest::keyClicks(field->field(), QStringLiteral("PLA"));
    QTest::keyClick(field->field(), Qt::Key_Return);
    ASSERT_EQ(field->tags(), QStringList{QStringLiteral("PLA")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->rowTexts().contains(QStringLiteral("PLA · 1")); }, 10000))
        << pane->rowTexts().join(QStringLiteral(", ")).toStdString();
}

// "Annuler" and "Rétablir" are greyed out when they have nothing to do, and come alive with a
// step to undo or redo, or with typing in the text field that has the focus.
TEST(AssembledWindow, UndoAndRedoAreEnabledOnlyWithSomethingToDo)
{
    AssembledApplication app;
    Object3D* cube = app.addObject(QStringLiteral("Cube"), false);
    auto [window, content] = app.openCatalogue();
    ASSERT_NE(content, nullptr);
    QMenu* edit = menuTitled(window, QStringLiteral("Édition"));
    ASSERT_NE(edit, nullptr);
    QAction* undoItem = edit->actions().value(0);
    QAction* redoItem = edit->actions().value(1);
    ASSERT_TRUE(undoItem && redoItem);
    CatalogUndo& undo = app.environment.sharedCatalogUndo();
    // The example library's creation is a step of a first start: none before this test.
    undo.forgetSteps();
    QAbstractItemView* grid = content->grid()->itemsView();
    grid->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    emit edit->aboutToShow();
    EXPECT_FALSE(undoItem->isEnabled());
    EXPECT_FALSE(redoItem->isEnabled());

    Object3D* shown = AssembledApplication::select(*content, cube);
    ASSERT_NE(shown, nullptr);
    content->viewModel()->edits().setRating(3, {shown});
    EXPECT_TRUE(undoItem->isEnabled());
    EXPECT_FALSE(redoItem->isEnabled());
    QCoreApplication::processEvents(); // the step closes with the turn that made it
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown->rating(), 0);
    EXPECT_FALSE(undoItem->isEnabled());
    EXPECT_TRUE(redoItem->isEnabled());
    EXPECT_EQ(redoItem->text(), QStringLiteral("Rétablir « Noter »"));
    grabLightAndDark(app, "assembled-edit-menu", [&]() -> QWidget* {
        edit->popup(window->mapToGlobal(QPoint(60, 0)));
        return edit;
    });
    edit->close();

    // In the search field: its own typing, nothing of the catalogue's.
    QLineEdit* search = content->grid()->searchField();
    search->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->hasFocus(); }, 5000));
    EXPECT_FALSE(undoItem->isEnabled());
    EXPECT_FALSE(redoItem->isEnabled());
    QTest::keyClicks(search, QStringLiteral("cu"));
    EXPECT_TRUE(undoItem->isEnabled());
    EXPECT_EQ(undoItem->text(), QStringLiteral("Annuler"));
    QTest::keyClick(search, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(redoItem->isEnabled());
}

// A rating given with the inspector's stars, and a library chosen in its "Ajouter à…" menu, are
// steps of the catalogue's undo, as from the menus.
TEST(AssembledWindow, TheInspectorsStarsAndLibraryMenuAreUndoSteps)
{
    AssembledApplication app;
    Object3D* cube = app.addObject(QStringLiteral("Cube"), false);
    auto [window, content] = app.openCatalogue();
    ASSERT_NE(content, nullptr);
    LibraryViewModel& state = *content->viewModel();
    Library* workshop = state.edits().createLibrary(QStringLiteral("Atelier"), {});
    ASSERT_NE(workshop, nullptr);
    Object3D* shown = AssembledApplication::select(*content, cube);
    ASSERT_NE(shown, nullptr);
    CatalogUndo& undo = app.environment.sharedCatalogUndo();

    auto* stars = AssembledApplication::shownChild<StarRatingView>(window, QStringLiteral("inspector.rating"));
    ASSERT_NE(stars, nullptr);
    QTest::mouseClick(stars, Qt::LeftButton, {}, stars->starRect(4).center());
    EXPECT_EQ(shown->rating(), 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(undo.undoMenuTitle(), QStringLiteral("Annuler « Noter »"));
    undo.undo();
    EXPECT_EQ(shown->rating(), 0);
    EXPECT_EQ(stars->rating(), 0);
    EXPECT_EQ(undo.redoMenuTitle(), QStringLiteral("Rétablir « Noter »"));

    auto* add = AssembledApplication::shownChild<QToolButton>(window, QStringLiteral("inspector.addToLibrary"));
    ASSERT_NE(add, nullptr);
    QAction* item = nullptr;
    for (QAction* action : add->menu()->actions())
        if (action->text() == QStringLiteral("Atelier"))
            item = action;
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_TRUE(workshop->objects().contains(shown));
    QCoreApplication::processEvents();
    EXPECT_EQ(undo.undoMenuTitle(), QStringLiteral("Annuler « Ajouter à la bibliothèque »"));
    undo.undo();
    EXPECT_FALSE(workshop->objects().contains(shown));
}

// A file moved away behind the application's back, after the window checked its files: the
// preview's failed read says it is missing, not that it could not be read, and the inspector
// offers the repair, without waiting for the window's next check.
TEST(AssembledWindow, AMovedFileIsToldMissingByTheReadThatFailed)
{
    AssembledApplication app;
    Object3D* boat = app.addObject(QStringLiteral("Bateau"));
    const QString path = boat->fileURL()->toLocalFile();
    auto [window, content] = app.openCatalogue();
    ASSERT_NE(content, nullptr);
    Object3D* shown = content->viewModel()->snapshot().objectsByID().value(boat->persistentModelID());
    ASSERT_NE(shown, nullptr);
    // The grid's cell had its file checked, found there.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const ObjectInsight* insight = app.insights.existingInsight(*shown);
            return insight && insight->lastAvailabilityCheck && !insight->isMissing();
        },
        10000));
    ASSERT_TRUE(QFile::rename(path, app.data.filePath(QStringLiteral("Bateau déplacé.stl"))));

    AssembledApplication::select(*content, shown);
    auto* preview = window->findChild<PreviewPane*>();
    ASSERT_NE(preview, nullptr);
    const QString missing = QStringLiteral("Le fichier « %1 » est introuvable.").arg(path);
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview->messageView()->message() == missing; }, 10000))
        << preview->messageView()->message().toStdString();
    EXPECT_EQ(preview->currentPage(), preview->messageView());
    EXPECT_TRUE(app.insights.existingInsight(*shown)->isMissing());
    EXPECT_NE(AssembledApplication::shownChild<QLabel>(window, QStringLiteral("inspector.missing")), nullptr);
}
