#include "CatalogFixture.h"

#include "Catalog/CatalogMergePlan.h"
#include "Catalog/CatalogNotificationBridge.h"
#include "Catalog/DuplicateMerger.h"
#include "Persistence/ModelContainer.h"
#include "Store/CatalogSchema.h"
#include "Store/Tag.h"
#include "Sync/CatalogMirror.h"
#include "Sync/CloudSyncMonitor.h"
#include "Shared/NotificationHub.h"
#include "Shared/ProtectionFailure.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

namespace {

// A catalogue of real records (A, B, C, D), two libraries: the shelf holds A and B, the box A.
struct BridgeFixture : CatalogFixture {
    QList<Object3D*> objects;
    Library* shelf = nullptr;
    Library* box = nullptr;

    BridgeFixture()
    {
        objects = addLettered();
        shelf = addLibrary(QStringLiteral("Étagère"), {objects[0], objects[1]});
        box = addLibrary(QStringLiteral("Boîte"), {objects[0]});
        saveAndReload();
    }
};

bool waitFor(const std::function<bool()>& done, int milliseconds = 30000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

constexpr auto catalogue = CatalogNotificationBridge::Window::catalogue;
constexpr auto viewer = CatalogNotificationBridge::Window::viewer;

// A second window's state on the same store.
struct SecondWindow {
    std::unique_ptr<LibraryViewModel> state;
    QObject window;
    explicit SecondWindow(BridgeFixture& f)
        : state(std::make_unique<LibraryViewModel>(f.context(), *f.insights,
                                                   LibraryViewModel::Services{&f.searchIndex, nullptr, &f.deviceFiles,
                                                                              &f.undoManager}))
    {
        state->snapshot().reloadAll();
    }
};

} // namespace

TEST(NotificationBridge, OpenObjectReloadsThenSelectsTheExactMatch)
{
    BridgeFixture f;
    QObject window;
    int cleared = 0;
    CatalogNotificationBridge bridge(*f.state, catalogue, nullptr, NotificationHub::shared(), &window);
    QObject::connect(&bridge, &CatalogNotificationBridge::openObjectTaken, &bridge, [&cleared] { ++cleared; });

    // An object inserted since the last reload (by an intent) is found.
    Object3D* fresh = f.add(QStringLiteral("Nouveau"));
    ASSERT_TRUE(f.context().save());
    NotificationHub::shared().postOpenObject(fresh->searchIdentifier());
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(f.state->selection().selectedObject(), fresh);
    EXPECT_EQ(f.state->selection().selectedObjectIDs(), QSet{fresh->persistentModelID()});
    EXPECT_EQ(f.state->selection().lastSelectionAnchor(), fresh->persistentModelID());

    // A miss leaves the selection but still clears the pending identifier; an empty one is
    // no request at all.
    NotificationHub::shared().postOpenObject(fresh->searchIdentifier().toUpper() + QStringLiteral("-x"));
    EXPECT_EQ(cleared, 2);
    EXPECT_EQ(f.state->selection().selectedObject(), fresh);
    NotificationHub::shared().postOpenObject(QString());
    EXPECT_EQ(cleared, 2);
}

TEST(NotificationBridge, AnObjectAskedForFromOutsideIsShownWhateverHidIt)
{
    BridgeFixture f;
    QObject window;
    CatalogNotificationBridge bridge(*f.state, catalogue, nullptr, NotificationHub::shared(), &window);
    CatalogSnapshot& snapshot = f.state->snapshot();
    Object3D* c = f.objects[2]; // in no library

    // Hidden by the scope (a library that does not hold it): the whole catalogue is shown.
    snapshot.setSelectedSidebarItem(SidebarSelection::library(f.box->persistentModelID()));
    ASSERT_FALSE(snapshot.filteredObjects().contains(c));
    NotificationHub::shared().postOpenObject(c->searchIdentifier());
    EXPECT_TRUE(snapshot.filteredObjects().contains(c));
    EXPECT_EQ(f.state->selection().selectedObject(), c);

    // Hidden by a search that does not find it: the search is cleared.
    snapshot.updateSearch(QStringLiteral("zzz"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snapshot.isSearchPending(); }, 5000));
    ASSERT_FALSE(snapshot.filteredObjects().contains(c));
    NotificationHub::shared().postOpenObject(c->searchIdentifier());
    EXPECT_TRUE(snapshot.searchText().isEmpty());
    EXPECT_TRUE(snapshot.filteredObjects().contains(c));
    EXPECT_EQ(f.state->selection().selectedObject(), c);

    // Visible already: nothing of the window changes but the selection.
    snapshot.setSelectedSidebarItem(SidebarSelection::library(f.shelf->persistentModelID()));
    NotificationHub::shared().postOpenObject(f.objects[1]->searchIdentifier());
    EXPECT_EQ(snapshot.selectedSidebarItem(), SidebarSelection::library(f.shelf->persistentModelID()));
    EXPECT_EQ(f.state->selection().selectedObject(), f.objects[1]);

    // A window that opens for the request does not restore the search that would hide it.
    LibraryViewModel opening(f.context(), *f.insights, LibraryViewModel::Services{&f.searchIndex, nullptr, &f.deviceFiles, &f.undoManager});
    opening.snapshot().reloadAll();
    opening.restoreWindowState(QString(), c->searchIdentifier(), QStringLiteral("zzz"));
    EXPECT_TRUE(opening.snapshot().searchText().isEmpty());
    EXPECT_EQ(opening.selection().selectedObject(), c);
}

TEST(NotificationBridge, ChangesReloadAndARestoreReindexes)
{
    BridgeFixture f;
    QObject window;
    CatalogNotificationBridge bridge(*f.state, catalogue, nullptr, NotificationHub::shared(), &window);
    f.add(QStringLiteral("E"));
    ASSERT_TRUE(f.context().save());
    const qsizetype reindexes = f.searchIndex.reindexed.size();
    NotificationHub::shared().postCatalogDidChange();
    EXPECT_EQ(f.state->snapshot().objects().size(), 5);
    EXPECT_EQ(f.searchIndex.reindexed.size(), reindexes); // a reload does not reindex
    NotificationHub::shared().postBackupDidRestore();
    EXPECT_EQ(f.searchIndex.reindexed.last(), 5);
}

TEST(NotificationBridge, RemoteChangesMergeOnceForEveryWindow)
{
    BridgeFixture f;
    SecondWindow other(f);
    QObject window;
    bool duplicates = true;
    QList<LibraryViewModel*> merged;
    std::function<void(bool, std::optional<QString>)> pendingCopy;
    int copies = 0;
    DuplicateMerger merger({[&duplicates](LibraryViewModel&) { return duplicates; },
                            [&](LibraryViewModel& state) {
                                merged.append(&state);
                                duplicates = false;
                            }},
                           [&](std::function<void(bool, std::optional<QString>)> done) {
                               ++copies;
                               pendingCopy = std::move(done);
                           });
    CatalogNotificationBridge first(*f.state, catalogue, &merger, NotificationHub::shared(), &window);
    CatalogNotificationBridge second(*other.state, catalogue, &merger, NotificationHub::shared(), &other.window);

    QSignalSpy changes(&NotificationHub::shared(), &NotificationHub::catalogDidChange);
    NotificationHub::shared().postCloudDidImport(true);
    NotificationHub::shared().postCloudDidImport(true);
    EXPECT_EQ(copies, 1); // one copy, one merge for two windows and two notifications
    ASSERT_TRUE(pendingCopy);
    pendingCopy(true, std::nullopt);
    EXPECT_EQ(merged, QList<LibraryViewModel*>{f.state.get()});
    EXPECT_EQ(changes.count(), 1); // every window reloads after the merge

    // An import that cannot have brought twins (values of known records) does not even look
    // for them; with no duplicates, no copy is asked.
    duplicates = true;
    NotificationHub::shared().postCloudDidImport(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(copies, 1);
    duplicates = false;
    NotificationHub::shared().postCloudDidImport(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(copies, 1);
}

TEST(NotificationBridge, ARefusedCopyBlocksTheMerge)
{
    BridgeFixture f;
    QObject window;
    int merges = 0;
    DuplicateMerger merger({[](LibraryViewModel&) { return true; }, [&merges](LibraryViewModel&) { ++merges; }},
                           [](std::function<void(bool, std::optional<QString>)> done) {
                               done(false, QStringLiteral("Disque plein"));
                           });
    CatalogNotificationBridge bridge(*f.state, catalogue, &merger, NotificationHub::shared(), &window);
    NotificationHub::shared().postCloudDidImport(true);
    EXPECT_EQ(merges, 0);
    ASSERT_TRUE(f.state->status().lastError());
    ASSERT_TRUE(f.state->status().lastError()->as<ProtectionFailure>());
    EXPECT_EQ(f.state->status().lastError()->as<ProtectionFailure>()->detail, QStringLiteral("Disque plein"));
    EXPECT_FALSE(merger.isRunning());

    // Without a backup coordinator the merge runs at once.
    DuplicateMerger uncovered({[](LibraryViewModel&) { return true; }, [&merges](LibraryViewModel&) { ++merges; }},
                              DuplicateMerger::protectiveCopy(nullptr));
    uncovered.request(*f.state);
    EXPECT_EQ(merges, 1);
}

// An object viewer's state takes the catalogue's changes by the same road, and nothing of what
// only the main window answers: an object asked for from outside, the mirror's notice, the
// merge of duplicates, the reindex after a restore.
TEST(NotificationBridge, AViewerFollowsTheCatalogueButAnswersOnlyForItsObject)
{
    BridgeFixture f;
    SecondWindow shown(f);
    shown.state->selection().selectOnly(f.objects[0]);
    int copies = 0;
    DuplicateMerger merger({[](LibraryViewModel&) { return true; }, [](LibraryViewModel&) {}},
                           [&copies](std::function<void(bool, std::optional<QString>)>) { ++copies; });
    CatalogNotificationBridge bridge(*shown.state, viewer, &merger, NotificationHub::shared(), &shown.window);
    int taken = 0;
    QObject::connect(&bridge, &CatalogNotificationBridge::openObjectTaken, &bridge, [&taken] { ++taken; });

    NotificationHub::shared().postOpenObject(f.objects[2]->searchIdentifier());
    NotificationHub::shared().postCloudNotice(QStringLiteral("Catalogues réunis"));
    NotificationHub::shared().postCloudDidImport(true);
    const qsizetype reindexes = f.searchIndex.reindexed.size();
    NotificationHub::shared().postBackupDidRestore();
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(shown.state->selection().selectedObject(), f.objects[0]);
    EXPECT_FALSE(shown.state->status().operationNotice());
    EXPECT_EQ(copies, 0);
    EXPECT_EQ(f.searchIndex.reindexed.size(), reindexes);

    // Another context's saves, as the mirror lands them: an edit reaches the object's row, a
    // new object the list, and what the state heard of is taken in, not kept.
    auto other = f.container->makeContext();
    ASSERT_TRUE(other);
    QList<Object3D*> there = (*other)->fetch<Object3D>().value();
    Object3D* a = *std::find_if(there.begin(), there.end(), [](Object3D* o) { return o->name() == QLatin1String("A"); });
    a->setNotes(QStringLiteral("posé sur l'étagère"));
    (*other)->insert(new Object3D(QStringLiteral("E"), QUrl::fromLocalFile(QStringLiteral("/m/E.stl")), QStringLiteral("stl"),
                                  10, QStringLiteral("m"), std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE((*other)->save());
    ASSERT_TRUE(waitFor([&] { return shown.state->snapshot().hasMergedChanges(); }));
    NotificationHub::shared().postCloudChangesLanded();
    EXPECT_TRUE(waitFor([&] {
        return !shown.state->snapshot().hasMergedChanges() && shown.state->snapshot().objects().size() == 5
            && f.objects[0]->notes() == QStringLiteral("posé sur l'étagère");
    }));

    // The object edited in another window: the viewer reloads.
    f.objects[0]->setName(QStringLiteral("A2"));
    ASSERT_TRUE(f.context().save());
    NotificationHub::shared().postCatalogDidChange();
    EXPECT_EQ(shown.state->selection().selectedObject()->name(), QStringLiteral("A2"));
}

TEST(NotificationBridge, ClosingTheWindowEndsItsSubscriptions)
{
    BridgeFixture f;
    int cleared = 0;
    {
        QObject window;
        auto* bridge = new CatalogNotificationBridge(*f.state, catalogue, nullptr, NotificationHub::shared(), &window);
        QObject::connect(bridge, &CatalogNotificationBridge::openObjectTaken, bridge, [&cleared] { ++cleared; });
    }
    NotificationHub::shared().postOpenObject(QStringLiteral("x"));
    EXPECT_EQ(cleared, 0);
}

namespace {

std::unique_ptr<CatalogMirror> mirrorOf(ModelContainer& container, const QString& cloud, const QString& data, const QString& machine)
{
    MirrorEngine::Options options;
    options.cloudFolder = cloud;
    options.statePath = data + QStringLiteral("/default.sync");
    options.machine = machine;
    return std::make_unique<CatalogMirror>(container, options, CatalogMirror::Timing{50, 50, 60000});
}

} // namespace

TEST(NotificationBridge, ACloudImportReachesTheMergeThroughTheMonitorAndTheHub)
{
    // This window's catalogue (A, B, C, D and a tag "PLA") joins another computer's, which
    // has its own "pla ": the twin tags meet here and are merged, through the monitor, the
    // hub and the window's bridge, as the application wires them.
    BridgeFixture f;
    f.addTag(QStringLiteral("PLA"));
    f.saveAndReload();
    QTemporaryDir cloud;
    QTemporaryDir otherData;
    auto other = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(otherData.filePath(QStringLiteral("default.store")))).value();
    other->mainContext().insert(new Tag(QStringLiteral("pla "), QStringLiteral("#FF0000")));
    ASSERT_TRUE(other->mainContext().save());
    auto otherMirror = mirrorOf(*other, cloud.path(), otherData.path(), QStringLiteral("machine-a"));
    otherMirror->start();
    ASSERT_TRUE(waitFor([&] { return otherMirror->isRunning(); }));

    UserDefaults defaults(QStringLiteral("NotificationBridgeTest-") + QUuid::createUuid().toString(QUuid::Id128));
    CloudSyncMonitor monitor(defaults);
    QObject owner;
    CatalogNotificationBridge::relay(monitor, NotificationHub::shared(), &owner);
    int plans = 0;
    DuplicateMerger merger({[&plans](LibraryViewModel& state) {
                                ++plans;
                                const std::shared_ptr<CatalogMergePlan> plan = state.imports().duplicatePlan();
                                return plan && !plan->isEmpty();
                            },
                            [](LibraryViewModel& state) {
                                if (const std::shared_ptr<CatalogMergePlan> plan = state.imports().duplicatePlan())
                                    state.imports().mergeDuplicates(*plan);
                            }},
                           DuplicateMerger::protectiveCopy(nullptr));
    QObject window;
    CatalogNotificationBridge bridge(*f.state, catalogue, &merger, NotificationHub::shared(), &window);
    auto mirror = mirrorOf(*f.container, cloud.path(), f.dir.path(), QStringLiteral("machine-b"));
    QObject::connect(mirror.get(), &CatalogMirror::event, &monitor, &CloudSyncMonitor::handleMirrorEvent);
    mirror->start();
    EXPECT_TRUE(waitFor([&] { return f.state->snapshot().tagDefinitions().size() == 1 && plans > 0; }));
    EXPECT_EQ(f.state->snapshot().tagDefinitions().first()->name(), QStringLiteral("PLA"));

    // The other computer edits a note: this window shows it in that object's row, with no
    // reload of the whole catalogue, no reindexing of it and no look for twins.
    otherMirror->flush();
    ASSERT_TRUE(waitFor([&] { return other->mainContext().fetchCount<Object3D>().value() == 4; }));
    const int plansBefore = plans;
    const qsizetype reindexes = f.searchIndex.reindexed.size();
    f.searchIndex.indexed.clear();
    const qint64 revision = f.state->snapshot().catalogRevision();
    Object3D* there = nullptr;
    const QList<Object3D*> otherObjects = other->mainContext().fetch<Object3D>().value();
    for (Object3D* object : otherObjects)
        if (object->name() == QLatin1String("C"))
            there = object;
    ASSERT_TRUE(there);
    there->setNotes(QStringLiteral("imprimé chez A"));
    ASSERT_TRUE(other->mainContext().save());
    Object3D* here = f.objects[2];
    EXPECT_TRUE(waitFor([&] {
        return f.state->snapshot().catalogRevision() > revision && here->notes() == QStringLiteral("imprimé chez A");
    }));
    EXPECT_EQ(plans, plansBefore);
    EXPECT_EQ(f.searchIndex.reindexed.size(), reindexes);
    EXPECT_EQ(f.searchIndex.indexed, QStringList{QStringLiteral("C")});
    mirror.reset();
    otherMirror.reset();
    defaults.clear();
}
