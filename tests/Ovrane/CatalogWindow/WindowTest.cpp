// The main window's content: the welcome gate of every window, the state built behind it,
// the scene storage across a relaunch, the window's sizes, the store banner, the removal
// confirmation.

#include "CatalogWindowFixture.h"

#include "CatalogWindow/CatalogSceneStorage.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "CatalogWindow/EmptyStateView.h"
#include "CatalogWindow/SidebarView.h"
#include "CatalogWindow/StoreStatusBanner.h"

#include "Backup/BackupCoordinator.h"
#include "Backup/BackupDestinationStore.h"
#include "TestSupport.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>

namespace {

// Counts the events of one type an object receives.
struct EventCounter : QObject {
    // The parent owns the counter, so a test can create it with new and leave its deletion to the
    // watched window.
    EventCounter(QEvent::Type type, QObject* parent) : QObject(parent), type(type) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == type ? 1 : 0;
        // False lets the event go on to the watched object, so counting paints does not keep the
        // window from painting.
        return false;
    }
    QEvent::Type type;
    int count = 0;
};

// Opens real catalogue windows over one shared state and one settings store, and can end a run and
// begin another within a test. It owns the windows, so a content pointer returned by open() is
// valid until relaunch() or the end of the test.
struct WindowFixture : WindowStateFixture {
    std::vector<std::unique_ptr<QMainWindow>> windows;
    // Calls of the seeding hook, added up over the windows opened with environment().
    int seeded = 0;
    // Identifier of an object waiting to be opened; the first window that asks takes it and leaves
    // this empty.
    std::optional<QString> pendingOpen;
    // Read by the isQuitting hook at the time of the call, so relaunch() can flip it for windows
    // that are already open.
    bool quitting = false;

    WindowFixture()
    {
        // Claims are reached through static calls and not through this fixture, so those of an
        // earlier test in the same process are dropped first.
        CatalogSceneStorage::resetClaims();
        // Windows open past the welcome by default; a test of the gate sets this back to false
        // before open().
        defaults.setValue(CatalogWindowEnvironment::hasSeenWelcomeKey, true);
    }

    CatalogWindowEnvironment environment(bool degraded = false, bool inMemory = false, bool uiTesting = false)
    {
        CatalogWindowEnvironment made;
        made.modelContext = &context();
        made.insights = insights.get();
        made.services = {&searchIndex, nullptr, &deviceFiles, &undoManager, &defaults};
        made.defaults = &defaults;
        made.isStoreDegraded = degraded;
        made.isStoreInMemory = inMemory;
        made.isUITesting = uiTesting;
        made.seedExampleLibrary = [this](LibraryViewModel&) { ++seeded; };
        // The exchange returns the identifier and leaves nullopt in one step, so a second window
        // that asks gets nothing.
        made.takePendingOpenObjectIdentifier = [this] { return std::exchange(pendingOpen, std::nullopt); };
        made.isQuitting = [this] { return quitting; };
        return made;
    }

    // Shows a window and prepares its content before returning. The environment is taken by value
    // because it is moved into the content, which the window owns as its parent.
    CatalogWindowContent* open(CatalogWindowEnvironment made, QSize size = QSize(1200, 760))
    {
        auto window = std::make_unique<QMainWindow>();
        window->resize(size);
        auto* content = new CatalogWindowContent(std::move(made), window.get());
        window->setCentralWidget(content);
        window->show();
        // An EXPECT, since the ASSERT macros return without a value and do not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Called directly so that a test can read the state at once; left alone, the content
        // reaches the catalogue by itself after its first frame, which the first frame test waits
        // for.
        content->prepareWindow();
        windows.push_back(std::move(window));
        return content;
    }
    CatalogWindowContent* open() { return open(environment()); }

    // Closes every window as the end of a run does, and forgets what this run claimed.
    void relaunch()
    {
        // Set before the first close: windows closed while quitting are all kept for the next
        // launch, whereas one closed by the user while another stays is not.
        quitting = true;
        for (auto& window : windows)
            window->close();
        // Destroys the windows; content pointers taken before this must not be used afterwards.
        windows.clear();
        quitting = false;
        CatalogSceneStorage::resetClaims();
    }
};

} // namespace

TEST(CatalogWindow, TheWelcomeGatesEveryWindowAndTheStateIsBuiltBehindIt)
{
    WindowFixture f;
    // Set before the windows open, to undo the fixture's default of a welcome already seen.
    f.defaults.setValue(CatalogWindowEnvironment::hasSeenWelcomeKey, false);
    CatalogWindowContent* first = f.open();
    CatalogWindowContent* second = f.open();
    EXPECT_EQ(first->page(), CatalogWindowContent::Page::welcome);
    EXPECT_EQ(second->page(), CatalogWindowContent::Page::welcome);
    EXPECT_TRUE(first->viewModel());
    // One seeding per window, and both have happened while the welcome still covers the catalogue.
    EXPECT_EQ(f.seeded, 2);
    auto* button = first->findChild<QPushButton*>("welcome.continue");
    ASSERT_TRUE(button);
    // The windows share one settings store, so a click in the first also turns the second.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(first->page(), CatalogWindowContent::Page::catalogue);
    EXPECT_EQ(second->page(), CatalogWindowContent::Page::catalogue);
    // Showing the welcome again (from the settings) switches every window back.
    f.defaults.setValue(CatalogWindowEnvironment::hasSeenWelcomeKey, false);
    // No events are processed between the change and this check, so the windows must follow the
    // setting synchronously.
    EXPECT_EQ(second->page(), CatalogWindowContent::Page::welcome);
}

// The catalogue is fetched once the window's first frame, the progress indicator, is painted:
// a slow fetch shows it rather than nothing.
TEST(CatalogWindow, TheFirstFrameIsPaintedBeforeTheCatalogueIsFetched)
{
    WindowFixture f;
    QMainWindow window;
    window.resize(1200, 760);
    // Counts the paints of the window itself, which owns the counter.
    auto* counter = new EventCounter(QEvent::Paint, &window);
    window.installEventFilter(counter);
    std::optional<int> paintsAtFetch;
    std::optional<CatalogWindowContent::Page> pageAtFetch;
    // Declared ahead of the hook, which captures it by reference and reads it once the constructor
    // below has returned.
    CatalogWindowContent* content = nullptr;
    CatalogWindowEnvironment made = f.environment();
    // The seeding hook serves as a probe: it runs while the state is being prepared, so it records
    // how many paints came before and which page was up.
    made.seedExampleLibrary = [&](LibraryViewModel&) {
        paintsAtFetch = counter->count;
        pageAtFetch = content->page();
    };
    content = new CatalogWindowContent(std::move(made), &window);
    window.setCentralWidget(content);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::eventWaitMilliseconds));
    // The test does not call prepareWindow(); the content has to get there by itself while the
    // event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return content->page() == CatalogWindowContent::Page::catalogue; }, 5000));
    // Stops here if the hook did not run, because the next line dereferences the optional.
    ASSERT_TRUE(paintsAtFetch.has_value());
    EXPECT_GT(*paintsAtFetch, 0);
    EXPECT_EQ(pageAtFetch, CatalogWindowContent::Page::loading);
}

TEST(CatalogWindow, SceneStorageSurvivesARelaunch)
{
    WindowFixture f;
    Object3D* vase = f.add("Vase");
    Library* atelier = f.addLibrary("Atelier", {vase});
    f.add("Bol");
    f.saveAndReload();
    // Built from the persistent identifier, so the same value can be compared with what the window
    // restores after the relaunch.
    const SidebarSelection library = SidebarSelection::library(atelier->persistentModelID());

    CatalogWindowContent* content = f.open();
    content->viewModel()->snapshot().setSelectedSidebarItem(library);
    content->viewModel()->snapshot().updateSearch("va");
    content->setInspectorPresented(false);
    content->setSidebarPresented(false);
    EXPECT_FALSE(content->inspectorColumn()->isVisible());
    EXPECT_FALSE(content->sidebar()->isVisible());
    f.relaunch();

    // Put in the index before the window opens, so that the restored search text finds its answer
    // there.
    f.searchIndex.answers.insert("va", {vase->searchIdentifier()});
    CatalogWindowContent* restored = f.open();
    EXPECT_EQ(restored->viewModel()->snapshot().selectedSidebarItem(), library);
    EXPECT_EQ(restored->viewModel()->snapshot().searchText(), "va");
    EXPECT_FALSE(restored->isInspectorPresented());
    EXPECT_FALSE(restored->inspectorColumn()->isVisible());
    EXPECT_FALSE(restored->isSidebarPresented());
    EXPECT_FALSE(restored->sidebar()->isVisible());
    // The state alone is not enough: the row in the sidebar must show the selection too.
    EXPECT_TRUE(restored->sidebar()->itemFor(library)->isSelected());
    // A new window of the same run starts afresh, its inspector shown.
    CatalogWindowContent* fresh = f.open();
    EXPECT_EQ(fresh->viewModel()->snapshot().selectedSidebarItem(), SidebarSelection::all());
    EXPECT_TRUE(fresh->isInspectorPresented());
    EXPECT_TRUE(fresh->sidebar()->isVisible());
    EXPECT_TRUE(fresh->viewModel()->snapshot().searchText().isEmpty());
}

TEST(CatalogWindow, ARestoredLibraryThatWasDeletedFallsBackToAllObjects)
{
    WindowFixture f;
    Library* gone = f.addLibrary("Ancienne", {});
    f.saveAndReload();
    CatalogWindowContent* content = f.open();
    content->viewModel()->snapshot().setSelectedSidebarItem(SidebarSelection::library(gone->persistentModelID()));
    // The window closes while the library still exists, so the stored scene names it; the deletion
    // comes between the two runs.
    f.relaunch();
    f.context().deleteRecord(gone);
    f.saveAndReload();
    EXPECT_EQ(f.open()->viewModel()->snapshot().selectedSidebarItem(), SidebarSelection::all());
}

TEST(CatalogWindow, AnObjectAskedForBeforeTheWindowIsSelectedAlone)
{
    WindowFixture f;
    f.add("A");
    Object3D* b = f.add("B");
    f.saveAndReload();
    f.pendingOpen = b->searchIdentifier();
    CatalogWindowContent* content = f.open();
    EXPECT_EQ(content->viewModel()->selection().selectedObject(), b);
    EXPECT_EQ(content->viewModel()->selection().selectedObjectIDs().size(), 1);
    // The identifier was taken and not just read, so a further window would not select the object
    // again.
    EXPECT_FALSE(f.pendingOpen);
}

TEST(CatalogWindow, MinimumAndRecoverySizesAndColumns)
{
    WindowFixture f;
    // Asks for 800 by 500 and expects the window to end up at its recovery size instead.
    CatalogWindowContent* content = f.open(f.environment(), QSize(800, 500));
    QWidget* window = content->window();
    EXPECT_EQ(window->minimumSize(), CatalogWindowContent::minimumSize);
    EXPECT_EQ(window->size(), CatalogWindowContent::recoverySize);
    const QList<int> sizes = content->splitter()->sizes();
    // The order is a side column, the grid, the preview and the other side column; the indexes
    // below rely on there being four.
    ASSERT_EQ(sizes.size(), 4);
    EXPECT_GE(sizes[0], 180);
    EXPECT_LE(sizes[0], 300);
    EXPECT_GE(sizes[1], 280);
    EXPECT_GE(sizes[3], 260);
    EXPECT_LE(sizes[3], 380);
    // The preview keeps a width that shows a model and its toolbar, with the grid's two columns.
    EXPECT_GE(sizes[2], CatalogWindowContent::comfortablePreviewWidth);
    EXPECT_GE(sizes[1], 420);
    // Until the preview and inspector land, their columns hold the empty states.
    auto* preview = qobject_cast<EmptyStateView*>(content->previewColumn());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->title(), "Aucune sélection");
    EXPECT_EQ(preview->message(), "Choisissez un objet dans la grille pour afficher son aperçu.");
}

// First column widths by the catalogue's width: the side columns give way before the
// preview goes under its comfortable width; a wide window shares its room with the grid.
TEST(CatalogWindow, FirstColumnWidthsGiveThePreviewItsShare)
{
    // From 1097 to 1197 the extra 100 all go to the preview, 237 to 337. From 1197 to 1277 the
    // side columns grow by 40 each. Beyond that the grid takes 55 percent of what the side columns
    // leave: at 1437, 1437 - 520 = 917 gives 504 to the grid and 413 to the preview.
    struct Case {
        int total;
        QList<int> widths;
    };
    for (const Case& c : {Case{1097, {180, 420, 237, 260}}, Case{1197, {180, 420, 337, 260}},
                          Case{1277, {220, 420, 337, 300}}, Case{1437, {220, 504, 413, 300}},
                          Case{1677, {220, 636, 521, 300}}}) {
        const QList<int> widths = CatalogWindowContent::initialColumnWidths(c.total);
        EXPECT_EQ(widths, c.widths) << c.total;
        // The widths must add up exactly, so a fraction lost in rounding one column has to land in
        // another.
        EXPECT_EQ(widths[0] + widths[1] + widths[2] + widths[3], c.total) << c.total;
    }
}

TEST(CatalogWindow, StoreBannerOnlyForADegradedStoreOutsideUITests)
{
    WindowFixture f;
    EXPECT_FALSE(f.open()->storeBanner());
    // The flags are degraded, then in memory, then UI testing; a degraded store that is not in
    // memory still keeps its changes on this computer.
    auto* local = qobject_cast<StoreStatusBanner*>(f.open(f.environment(true, false))->storeBanner());
    ASSERT_TRUE(local);
    EXPECT_EQ(local->detail(), "Les modifications de cette session restent uniquement sur cet ordinateur.");
    auto* memory = qobject_cast<StoreStatusBanner*>(f.open(f.environment(true, true))->storeBanner());
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->detail(), "Base temporaire : rien de cette session ne sera enregistré.");
    // The UI testing flag wins even though the store is both degraded and in memory.
    EXPECT_FALSE(f.open(f.environment(true, true, true))->storeBanner());

    // A store file that did not open is told as what it is, and its settings button leads to
    // the database settings.
    for (const auto kind : {StoreProblem::Kind::damaged, StoreProblem::Kind::notWritable, StoreProblem::Kind::diskFull}) {
        CatalogWindowEnvironment environment = f.environment(true, true);
        environment.storeProblem = {kind};
        int databaseSettings = 0;
        CatalogWindowContent* content = f.open(environment);
        QObject::connect(content, &CatalogWindowContent::databaseSettingsRequested, content, [&] { ++databaseSettings; });
        auto* banner = qobject_cast<StoreStatusBanner*>(content->storeBanner());
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->title(), StoreProblem{kind}.title());
        EXPECT_NE(banner->title(), "Synchronisation cloud indisponible");
        // The text may begin with words about the problem, but it must still end with the warning
        // that nothing is saved.
        EXPECT_TRUE(banner->detail().endsWith("Base temporaire : rien de cette session ne sera enregistré."));
        auto* button = banner->findChild<QPushButton*>("store.banner.settings");
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), "Réglages de la base…");
        button->click();
        EXPECT_EQ(databaseSettings, 1);
    }
}

// The key asks the state to remove the object; the window's sheets follow that request with
// the confirmation.
TEST(CatalogWindow, DeleteAsksForTheRemoval)
{
    WindowFixture f;
    f.add("Vase");
    f.saveAndReload();
    CatalogWindowContent* content = f.open(f.environment());
    CatalogGridView* grid = content->grid();
    grid->model().refresh();
    // Selects the one object directly in the state, so that the key press is the only input under
    // test.
    grid->viewModel().selection().selectOnly(grid->model().object(0));
    QTest::keyClick(grid->itemsView(), Qt::Key_Delete);
    // The object is only listed as pending; the key by itself removes nothing from the catalogue.
    EXPECT_EQ(f.names(content->viewModel()->status().objectsPendingRemoval()), QStringList({"Vase"}));
}

TEST(CatalogWindow, EveryWindowLeftOpenIsCountedForTheNextLaunch)
{
    WindowFixture f;
    // Each window gets its own search text, which tells the restored scenes apart below.
    f.open()->viewModel()->snapshot().updateSearch("un");
    f.open()->viewModel()->snapshot().updateSearch("deux");
    f.relaunch();
    EXPECT_EQ(CatalogSceneStorage::unclaimedCount(f.defaults), 2);
    // Scenes are handed out in the order their windows were opened, and each open() lowers the
    // count by one.
    EXPECT_EQ(f.open()->viewModel()->snapshot().searchText(), "un");
    EXPECT_EQ(CatalogSceneStorage::unclaimedCount(f.defaults), 1);
    EXPECT_EQ(f.open()->viewModel()->snapshot().searchText(), "deux");
    EXPECT_EQ(CatalogSceneStorage::unclaimedCount(f.defaults), 0);
    // A window the user closes while another stays is not reopened; the last one always is.
    f.windows.front()->close();
    f.relaunch();
    EXPECT_EQ(CatalogSceneStorage::unclaimedCount(f.defaults), 1);
    EXPECT_EQ(f.open()->viewModel()->snapshot().searchText(), "deux");
}

TEST(CatalogWindow, TheBackupNoticeShowsWhereCopiesGoUntilAcknowledged)
{
    WindowFixture f;
    EXPECT_FALSE(f.open()->backupNotice()); // no backup engine: no notice
    QTemporaryDir backups;
    BackupDestinationStore destination(f.defaults, backups.path());
    BackupCoordinator coordinator(*f.container, &destination, QString());
    CatalogWindowEnvironment made = f.environment();
    made.backups = &coordinator;
    // The welcome was seen without a choice: copies go to this computer and the window says so.
    QWidget* notice = f.open(std::move(made))->backupNotice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    QPushButton* ok = nullptr;
    // The button is looked up by its text among all buttons of the notice.
    for (auto* button : notice->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("OK"))
            ok = button;
    ASSERT_TRUE(ok);
    ok->click();
    EXPECT_FALSE(notice->isVisible());
    // Lets running backup work end before the coordinator, the destination and the temporary
    // folder are destroyed at the end of the test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !coordinator.isWorking(); }, 10000));
}
