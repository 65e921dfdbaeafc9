/*
 * Drives object viewer windows through a real window manager over the fixture's catalogue, with
 * analyses, services and seeding supplied by the tests. Opening an identifier calls the fixture's
 * factory, which makes the window's content with its own set of parts; the content starts as
 * loading and becomes the object or not found once events have run. Changes then arrive through
 * the shared notification hub, and a bridge created when the state starts passes them on. The
 * tests therefore save first, post second and, where the work is deferred, wait last.
 */
#include "../Preview/PreviewFixtures.h"
#include "../Services/AnalysisFixture.h"

#include "App/ObjectViewerTabs.h"
#include "App/WindowManager.h"
#include "Catalog/CatalogNotificationBridge.h"
#include "Cloud/CloudStorageService.h"
#include "ObjectPanel/FileTab.h"
#include "ObjectPanel/MetadataPanelView.h"
#include "ObjectPanel/ObjectPaneParts.h"
#include "Preview/PaneMessageView.h"
#include "Preview/PreviewPane.h"
#include "Preview/PreviewPaneState.h"
#include "Services/ObjectAnalysisService.h"
#include "Shared/CommandRouter.h"
#include "Shared/NotificationHub.h"
#include "Viewer/ObjectViewerWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>

namespace {

// A viewer's parts as a test makes them: the preview and the inspector over an analysis
// service of the fixture's analyses, and the state's following of the catalogue by the
// application's own road.
struct TestPaneParts : ObjectPaneParts {
    TestPaneParts(ObjectInsightsStore& insights, FileAnalyzing& analyzers, DeviceFileStore& deviceFiles)
        : insights(insights), analyzers(analyzers), deviceFiles(deviceFiles)
    {
    }
    // Makes the analysis service on the first call and returns the same one afterwards, so the
    // preview and the inspector of a window share one set of results whichever is made first.
    ObjectAnalysisService& analysisFor(LibraryViewModel& state)
    {
        if (!analysis)
            analysis = new ObjectAnalysisService(insights, analyzers, deviceFiles, ObjectAnalysisService::defaultAnalysisDelay,
                                                 AnalysisClock::system(), &state);
        return *analysis;
    }
    QWidget* makePreview(LibraryViewModel& state, QWidget* parent) override
    {
        return new PreviewPane(state, analysisFor(state), nullptr, parent);
    }
    QWidget* makeInspector(LibraryViewModel& state, QWidget* parent) override
    {
        return new MetadataPanelView(state, analysisFor(state), parent);
    }
    void stateStarted(LibraryViewModel& state) override
    {
        ++started;
        // No pointer is kept here: the bridge is tied to the state handed to it. Without it, the
        // notifications the tests post would not reach the viewer.
        new CatalogNotificationBridge(state, CatalogNotificationBridge::Window::viewer, nullptr, NotificationHub::shared(), &state);
    }

    // These three are borrowed from the fixture, which has to outlive the parts.
    ObjectInsightsStore& insights;
    FileAnalyzing& analyzers;
    DeviceFileStore& deviceFiles;
    // The guarded pointer becomes null when the state takes the service with it, so a later call
    // makes a new service instead of returning a destroyed one.
    QPointer<ObjectAnalysisService> analysis;
    int started = 0;
};

// Combines the test library's base with the analysis fixture, whose catalogue, insights and
// services exist before the constructor's body uses them.
class ObjectViewerTest : public ::testing::Test, public AnalysisFixture {
protected:
    ObjectViewerTest()
    {
        analyzers.passThrough = true;
        // Filled before a window can be opened. The factory reads it at each opening, so a test
        // may still change it before its first viewer.
        environment.modelContext = &context();
        environment.insights = insights.get();
        environment.services = {&searchIndex, nullptr, &deviceFiles, &undoManager, &defaults};
        // Seeding is replaced by a count, so no example objects are added to the catalogues the
        // tests fill themselves.
        environment.seedExampleLibrary = [this](LibraryViewModel&) { ++seedings; };
        manager.setObjectViewerContentFactory([this](QMainWindow* window, const QString& identifier) {
            // Each window has parts of its own, because the analysis service belongs to one state.
            // They are held by pointer, so a reference given to a window stays valid when the
            // vector grows.
            parts.push_back(std::make_unique<TestPaneParts>(*insights, analyzers, deviceFiles));
            return new ObjectViewerWindow(identifier, environment, *parts.back(), window);
        });
        // Clears what an earlier run may have left, since a test below expects these settings to
        // be empty.
        QSettings().clear();
    }
    ~ObjectViewerTest() override
    {
        // The windows are deleted while the manager, the parts and the services still exist, as
        // the members are destroyed after this body.
        for (QWidget* window : manager.windowsInOrder())
            delete window;
    }
    // Returns null for a null window or one without a viewer inside, so a caller can assert on the
    // result.
    ObjectViewerWindow* contentOf(QMainWindow* window) const
    {
        return window ? window->findChild<ObjectViewerWindow*>() : nullptr;
    }
    // Opens a viewer and waits for it to leave the loading state. That may end in the object or in
    // not found, so the caller checks which.
    ObjectViewerWindow* openReady(const QString& identifier)
    {
        ObjectViewerWindow* viewer = contentOf(manager.openObjectViewer(identifier));
        EXPECT_TRUE(waitUntil([&] { return viewer->content() != ObjectViewerWindow::Content::loading; }));
        return viewer;
    }

    ObjectViewerWindow::Environment environment;
    std::vector<std::unique_ptr<TestPaneParts>> parts; // outlive the windows
    WindowManager manager;
    int seedings = 0;
};

TEST_F(ObjectViewerTest, OpensLoadingThenTheObjectAndIsRaisedRatherThanDuplicated)
{
    // A real file behind a bookmark, as the preview has to read the cube before it can give its
    // dimensions.
    Object3D* cube = addWithBookmark(QStringLiteral("Cube"), QStringLiteral("stl"),
                                     write(QStringLiteral("cube.stl"), PreviewFixtures::cubeSTL()));
    saveAndReload();
    const QString identifier = cube->persistentModelID().toText();
    QMainWindow* window = manager.openObjectViewer(identifier);
    ObjectViewerWindow* viewer = contentOf(window);
    ASSERT_NE(viewer, nullptr);
    // No events have run since the opening, so the set-up is still to come.
    EXPECT_EQ(viewer->content(), ObjectViewerWindow::Content::loading);
    ASSERT_TRUE(waitUntil([&] { return viewer->content() == ObjectViewerWindow::Content::object; }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Cube"));
    // Setting up one viewer asks for the example library once.
    EXPECT_EQ(seedings, 1);
    EXPECT_TRUE(viewer->inspector()->isVisible());
    EXPECT_EQ(viewer->viewModel()->selection().selectedObject()->name(), QStringLiteral("Cube"));
    EXPECT_EQ(viewer->viewModel()->selection().selectedObjectIDs().size(), 1);
    EXPECT_EQ(viewer->inspector()->state(), MetadataPanelView::State::object);
    ASSERT_TRUE(waitUntil([&] { return viewer->previewPane()->state().liveDimensions().has_value(); }));
    if (qEnvironmentVariableIsSet("OVRANE_GRAB"))
        window->grab().save(qEnvironmentVariable("OVRANE_GRAB"));

    // The same identifier gives back the same window, and the manager still counts one.
    EXPECT_EQ(manager.openObjectViewer(identifier), window);
    EXPECT_EQ(manager.windowsInOrder().size(), 1);
    // The catalogue is reindexed a second after the set-up.
    EXPECT_TRUE(waitUntil([&] { return !searchIndex.reindexed.isEmpty(); }));
}

TEST_F(ObjectViewerTest, ReloadsOnNotificationsAndShowsNotFoundOnceTheObjectIsGone)
{
    Object3D* cube = add(QStringLiteral("Cube"));
    Object3D* other = add(QStringLiteral("Autre"));
    saveAndReload();
    ObjectViewerWindow* viewer = openReady(cube->persistentModelID().toText());
    ObjectViewerWindow* second = openReady(other->persistentModelID().toText());
    ASSERT_EQ(viewer->content(), ObjectViewerWindow::Content::object);
    // Separate selections.
    EXPECT_EQ(second->viewModel()->selection().selectedObject()->name(), QStringLiteral("Autre"));
    EXPECT_EQ(viewer->viewModel()->selection().selectedObject()->name(), QStringLiteral("Cube"));

    // The deletion is saved before the notification is posted, because the reload reads the store
    // again. The content is checked without a wait, so the notification must be handled during the
    // post.
    context().deleteRecord(cube);
    ASSERT_TRUE(context().save());
    NotificationHub::shared().postCatalogDidChange();
    EXPECT_EQ(viewer->content(), ObjectViewerWindow::Content::notFound);
    EXPECT_EQ(viewer->notFoundView()->title(), QStringLiteral("Objet introuvable"));
    // The other viewer hears the same notification and keeps its object, which still exists.
    EXPECT_EQ(second->content(), ObjectViewerWindow::Content::object);

    // A restored backup reloads too; a cloud import (another context's saves merged into the
    // shared one) is taken in: the list, read again off the GUI thread, no longer holds what
    // the other computer deleted, and what the state heard of is not kept.
    Object3D* added = add(QStringLiteral("Nouveau"));
    ASSERT_TRUE(context().save());
    NotificationHub::shared().postBackupDidRestore();
    EXPECT_TRUE(viewer->viewModel()->snapshot().objects().contains(added));
    // A second context over the same store plays the other computer. Its records are instances of
    // its own, so the object is found there by name and not through the pointer above.
    auto mirror = container->makeContext();
    ASSERT_TRUE(mirror);
    // The fetched list is held here: a loop over fetch().value() would walk a destroyed temporary.
    const auto fetched = (*mirror)->fetch<Object3D>();
    for (Object3D* there : *fetched)
        if (there->name() == QLatin1String("Nouveau"))
            (*mirror)->deleteRecord(there);
    ASSERT_TRUE((*mirror)->save());
    // The state first has to hear that changes were merged; posting the import before that would
    // leave it nothing to take in.
    ASSERT_TRUE(waitUntil([&] { return second->viewModel()->snapshot().hasMergedChanges(); }));
    NotificationHub::shared().postCloudDidImport(true);
    // Of three objects, Cube was deleted above and Nouveau by the other context, so one is left,
    // Autre. The wait is needed as the list is read on another thread.
    EXPECT_TRUE(waitUntil([&] {
        return second->viewModel()->snapshot().objects().size() == 1 && !second->viewModel()->snapshot().hasMergedChanges();
    }));

    // An identifier that names nothing.
    EXPECT_EQ(openReady(QStringLiteral("x-ovrane://nothing"))->content(), ObjectViewerWindow::Content::notFound);
}

// The viewer's inspector copies its object into the cloud folder through the window's state.
TEST_F(ObjectViewerTest, TheInspectorsCloudCopyReachesTheCloudStorage)
{
    const QString folder = dir.filePath(QStringLiteral("Nuage"));
    QDir().mkpath(folder);
    CloudStorageService cloud(defaults);
    ASSERT_TRUE(cloud.setCloudFolder(QUrl::fromLocalFile(folder)).hasValue());
    // Set before the viewer is opened, since its content is made with the services present at that
    // moment.
    environment.services.cloudStorage = &cloud;
    Object3D* cube = addWithBookmark(QStringLiteral("Cube"), QStringLiteral("stl"),
                                     write(QStringLiteral("cube.stl"), PreviewFixtures::cubeSTL()));
    saveAndReload();
    ObjectViewerWindow* viewer = openReady(cube->persistentModelID().toText());
    Object3D* shown = viewer->viewModel()->selection().selectedObject();
    ASSERT_NE(shown, nullptr);

    ASSERT_NE(viewer->inspector()->fileTab(), nullptr);
    // The location is set by hand, so the copy button does not depend on when an analysis finds
    // the file.
    insights->insight(*shown)->setFileLocation(FileLocationKind::local);
    QPushButton* copy = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The changes are applied and the button looked up in each round, as the button may appear
        // or become enabled later than the insight changes.
        viewer->inspector()->fileTab()->flushInsightChanges();
        copy = viewer->inspector()->fileTab()->findChild<QPushButton*>(QStringLiteral("inspector.copyToCloud"));
        return copy && copy->isEnabled();
    }));
    copy->click();
    // The click starts the copy; the object is marked as stored in the cloud when it is done, and
    // then the file must be there under its own name.
    ASSERT_TRUE(waitUntil([&] { return shown->isStoredOnCloud(); }));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/cube.stl")));
}

TEST_F(ObjectViewerTest, NotificationBeforeSetUpIsIgnored)
{
    Object3D* cube = add(QStringLiteral("Cube"));
    saveAndReload();
    // Declared before the viewer, so the parts are destroyed after it.
    TestPaneParts own(*insights, analyzers, deviceFiles);
    // Made without the manager or a parent window. No events run before the post below, so the
    // notification arrives while there is no state yet: it must neither create one nor end the
    // loading.
    ObjectViewerWindow viewer(cube->persistentModelID().toText(), environment, own, nullptr);
    NotificationHub::shared().postCatalogDidChange();
    EXPECT_EQ(viewer.viewModel(), nullptr);
    EXPECT_EQ(viewer.content(), ObjectViewerWindow::Content::loading);
}

TEST_F(ObjectViewerTest, InspectorToggleIsKeptPerWindowAndPublishedToTheMenus)
{
    Object3D* cube = add(QStringLiteral("Cube"));
    Object3D* other = add(QStringLiteral("Autre"));
    saveAndReload();
    ObjectViewerWindow* viewer = openReady(cube->persistentModelID().toText());
    ObjectViewerWindow* second = openReady(other->persistentModelID().toText());
    QAction* toggle = viewer->inspectorAction();
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Masquer l'inspecteur"));
    // The tooltip names what the next click will do, so it changes from hiding to showing together
    // with the panel.
    toggle->trigger();
    EXPECT_FALSE(viewer->isInspectorPresented());
    EXPECT_FALSE(viewer->inspector()->isVisible());
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Afficher l'inspecteur"));
    EXPECT_TRUE(second->isInspectorPresented());

    // The menu's road flips the same value.
    auto* visibility = qobject_cast<PanelVisibility*>(
        CommandRouter::value(viewer->window(), CommandRouter::inspectorVisibilityKey));
    ASSERT_NE(visibility, nullptr);
    visibility->toggle();
    EXPECT_TRUE(viewer->isInspectorPresented());
    // Hidden by the action, shown by the first toggle, hidden again by this one: the value kept
    // for the window is therefore false.
    visibility->toggle();

    // A window for the same object opened again restores its hidden inspector, kept in the
    // application's defaults (those a test run keeps apart), never in a settings file of its
    // own.
    const QString identifier = cube->persistentModelID().toText();
    EXPECT_EQ(defaults.boolValue(ObjectViewerWindow::inspectorVisibleKey(identifier)), false);
    EXPECT_TRUE(QSettings().allKeys().isEmpty());
    // The window must really be gone, as opening the identifier of an open viewer would just
    // return that window with its state.
    delete viewer->window();
    EXPECT_FALSE(openReady(identifier)->isInspectorPresented());
}

TEST_F(ObjectViewerTest, ViewerWindowsGroupAsTabsOfOneHostUnlessAskedToStandAlone)
{
    Object3D* cube = add(QStringLiteral("Cube"));
    Object3D* other = add(QStringLiteral("Autre"));
    Object3D* alone = add(QStringLiteral("Seul"));
    saveAndReload();
    // Watches the manager from here on, so it has to exist before the first viewer is opened.
    ObjectViewerTabs tabs(manager);
    QMainWindow* first = manager.openObjectViewer(cube->persistentModelID().toText());
    // A lone viewer stays a window.
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(tabs.host(), nullptr);
    // The second viewer brings the host into being, and the first is moved into it as well: hence
    // two tabs, and a first window that is no longer one of its own.
    QMainWindow* second = manager.openObjectViewer(other->persistentModelID().toText());
    ASSERT_NE(tabs.host(), nullptr);
    EXPECT_EQ(tabs.tabWidget()->count(), 2);
    EXPECT_FALSE(first->isWindow());
    // The tab takes its text from the object's name, which is known once the viewer has loaded,
    // hence the wait.
    ASSERT_TRUE(waitUntil([&] { return tabs.tabWidget()->tabText(1) == QStringLiteral("Autre"); }));
    // Opening a grouped viewer again selects its tab rather than opening a second one.
    EXPECT_EQ(manager.openObjectViewer(cube->persistentModelID().toText()), first);
    // Tabs follow the order of opening, so Cube is at 0 and Autre at 1.
    EXPECT_EQ(tabs.tabWidget()->currentIndex(), 0);
    EXPECT_EQ(tabs.tabWidget()->count(), 2);
    // One asked to stand alone is moved out into a window of its own.
    tabs.standAlone(second);
    EXPECT_EQ(tabs.tabWidget()->count(), 1);
    EXPECT_TRUE(second->isWindow());
    EXPECT_TRUE(second->isVisible());
    // One opened in a window of its own is not grouped, and the next viewer does not join it.
    Object3D* independent = add(QStringLiteral("Indépendant"));
    Object3D* next = add(QStringLiteral("Suivant"));
    saveAndReload();
    QMainWindow* own = manager.openObjectViewer(independent->persistentModelID().toText(),
                                                WindowManager::ViewerTabbing::disallowed);
    EXPECT_TRUE(own->isWindow());
    EXPECT_EQ(tabs.tabWidget()->count(), 1);
    // The host still holds Cube alone at this point; this viewer joins it there and not the
    // independent window opened just before.
    QMainWindow* joining = manager.openObjectViewer(next->persistentModelID().toText());
    EXPECT_EQ(tabs.tabWidget()->indexOf(own), -1);
    EXPECT_NE(tabs.tabWidget()->indexOf(joining), -1);
    EXPECT_TRUE(own->isWindow());

    tabs.setGroupsNewViewers(false);
    QMainWindow* single = manager.openObjectViewer(alone->persistentModelID().toText());
    EXPECT_TRUE(single->isWindow());
    // Still Cube and Suivant: with grouping off, a new viewer stays out and the existing tabs are
    // left as they are.
    EXPECT_EQ(tabs.tabWidget()->count(), 2);
}

} // namespace
