/*
 * Checks the wiring between the launch environment, the settings window, the backup coordinator,
 * the sync monitor and the state behind a catalogue window. Stores, backups and sync folders are
 * real ones in temporary folders. What an engine changes travels through the shared
 * NotificationHub to a CatalogNotificationBridge, which updates a LibraryViewModel; the tests then
 * read that state, the widgets or a fresh context. Work that ends later is awaited with a bounded
 * timeout that keeps the event loop turning, and an ASSERT guards results that later steps
 * dereference.
 */
#include "AppStateFixture.h"
#include "../../OvraneCore/Sync/MirrorTestSupport.h"

#include "App/AppController.h"
#include "App/LaunchEnvironment.h"
#include "App/WindowManager.h"
#include "App/SettingsRegistration.h"
#include "Backup/BackupCoordinator.h"
#include "Backup/BackupDestinationStore.h"
#include "Catalog/LibraryViewModel.h"
#include "Catalog/CatalogNotificationBridge.h"
#include "Defaults/UserDefaults.h"
#include "FileAccess/DeviceFileAccess.h"
#include "Insights/ObjectInsightsStore.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Settings/DatabasePane.h"
#include "Settings/SettingsPresenter.h"
#include "Shared/NotificationHub.h"
#include "Store/Object3D.h"
#include "Sync/CatalogMirror.h"
#include "Views/CloudDiagnosticSheet.h"
#include "Views/StatusLine.h"
#include "Views/SyncStatusRows.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

LaunchEnvironment::Options options(const QStringList& arguments, const QString& dataDirectory, const QString& temporary = {})
{
    // Filled by position, so the order must follow the fields of LaunchEnvironment::Options. The
    // default-built QProcessEnvironment is empty: variables of the machine running the tests do
    // not come in through it.
    return {arguments, QProcessEnvironment(), dataDirectory, temporary};
}

} // namespace

// Under UI tests the database pane's "Repartir d'une base neuve…" works on the scratch folder:
// the user's own store is never set aside by a test run.
TEST(SettingsRegistration, UnderUITestsTheStoreSetAsideIsNeverTheUsersOwn)
{
    QTemporaryDir data;
    QTemporaryDir temporary;
    LaunchEnvironment underTests(options({QStringLiteral("ovrane"), QStringLiteral("-ui-testing")}, data.path(), temporary.path()));
    const auto condition = SettingsRegistration::storeCondition(underTests, data.path());
    EXPECT_TRUE(condition.isUITesting);
    ASSERT_TRUE(condition.storeDirectory.has_value());
    EXPECT_EQ(condition.storeDirectory, underTests.uiTestingScratchDirectory());
    EXPECT_NE(*condition.storeDirectory, data.path());

    // The same data folder without the -ui-testing argument: the condition must now name that
    // folder itself.
    LaunchEnvironment normal(options({QStringLiteral("ovrane")}, data.path()));
    const auto real = SettingsRegistration::storeCondition(normal, data.path());
    EXPECT_FALSE(real.isUITesting);
    EXPECT_EQ(real.storeDirectory, data.path());
}

// A restore saved by the backup engine reaches every window through the hub: a catalogue
// window's state shows the object that came back.
TEST(SettingsRegistration, AFinishedRestoreRefreshesTheOpenWindows)
{
    QTemporaryDir data;
    QTemporaryDir backups;
    UserDefaults defaults(QStringLiteral("ovrane-test-restore-refresh"));
    // A failed ASSERT leaves the test before the clear at its end, so values from such a run are
    // dropped here too.
    defaults.clear();
    BackupDestinationStore* destination = nullptr;
    // The factory must be in place before the coordinator is first asked for. It also hands out
    // the destination it creates, so that the test can delete it at the end.
    LaunchEnvironment::setBackupCoordinatorFactory([&](ModelContainer& container) {
        destination = new BackupDestinationStore(defaults, backups.path());
        destination->chooseThisComputer();
        return new BackupCoordinator(container, destination, QStringLiteral("1.0"));
    });
    LaunchEnvironment environment(options({QStringLiteral("ovrane")}, data.path()));
    BackupCoordinator* coordinator = environment.sharedBackupCoordinator();
    // The factory is set on the class and its lambda refers to this test's locals. It is emptied
    // once the coordinator exists, before those locals go out of scope.
    LaunchEnvironment::setBackupCoordinatorFactory({});
    ASSERT_TRUE(coordinator);
    ModelContext& context = environment.sharedModelContainer().mainContext();
    auto* chair = new Object3D(QStringLiteral("Chaise"), std::nullopt, QStringLiteral("stl"), 1, {}, std::nullopt, std::nullopt, std::nullopt);
    context.insert(chair);
    ASSERT_TRUE(context.save());

    // The outer optional says that the callback has run, the inner one whether it brought a file.
    // A failed backup thus ends the wait below at once and fails on the next check, with the
    // coordinator's last error.
    std::optional<std::optional<BackupFile>> copy;
    coordinator->backUp(BackupReason::manual, [&](std::optional<BackupFile> file) { copy = file; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return copy.has_value(); }, 10000));
    ASSERT_TRUE(copy->has_value()) << coordinator->lastError().value_or(QString()).toStdString();
    // Deleted after the copy was made, so the copy still holds "Chaise" while the store no longer
    // does.
    context.deleteRecord(chair);
    ASSERT_TRUE(context.save());

    DeviceFileAccess files{std::nullopt};
    ObjectInsightsStore insights(files);
    NoSearchIndex search;
    LibraryViewModel state(context, insights, LibraryViewModel::Services{&search, nullptr, &files, nullptr, &defaults});
    // Loads the empty catalogue first: the count then has to go from 0 to 1 through the
    // notification, as nothing below reloads the snapshot by hand.
    state.snapshot().reloadAll();
    ASSERT_TRUE(state.snapshot().objects().isEmpty());
    QObject window;
    new CatalogNotificationBridge(state, CatalogNotificationBridge::Window::catalogue, nullptr, NotificationHub::shared(), &window);

    QSignalSpy restored(&NotificationHub::shared(), &NotificationHub::backupDidRestore);
    coordinator->restore(**copy);
    // QSignalSpy::wait sees a signal emitted while it runs, so this relies on the restore
    // finishing through the event loop and not inside the call to restore().
    ASSERT_TRUE(restored.wait(10000));
    // A second wait, as the signal may arrive before the snapshot has been reloaded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.snapshot().objects().size() == 1; }, 5000));
    EXPECT_EQ(state.snapshot().objects().first()->name(), QStringLiteral("Chaise"));
    // Deleted in reverse order of construction: the coordinator was given the destination, and the
    // destination the defaults.
    delete coordinator;
    delete destination;
    defaults.clear();
}

// The database pane shows the sync monitor's rows, and its diagnostic button opens the
// diagnostic sheet over the settings window.
TEST(SettingsRegistration, TheDatabasePaneShowsTheMirrorsRowsAndDiagnostic)
{
    QTemporaryDir data;
    QTemporaryDir temporary;
    LaunchEnvironment environment(options({QStringLiteral("ovrane"), QStringLiteral("-ui-testing")}, data.path(), temporary.path()));
    AppController controller(environment);
    const auto presenter = SettingsRegistration::install(controller);
    presenter->showSettings(SettingsPane::database);
    QWidget* window = controller.windows().settingsWindow();
    ASSERT_TRUE(window);
    // Searched for repeatedly while events run, since the pane need not exist as soon as
    // showSettings returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<DatabasePane*>() != nullptr; }, 5000));
    auto* pane = window->findChild<DatabasePane*>();
    EXPECT_TRUE(pane->findChild<SyncStatusRows*>());
    // Emitted directly, so this covers the path from the pane's signal to the sheet, not the
    // button that leads to it. The sheet is looked up right after, so the handler must open it
    // before returning and without a blocking exec().
    emit pane->diagnosticRequested();
    auto* sheet = window->findChild<CloudDiagnosticSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    sheet->close();
    window->close();
}

// Two computers started a catalogue each at once: this one's joins the other's. The running
// mirror tells the sync monitor, the catalogue window shows it at once, the database pane's rows
// say it with the way back, and the way back restores the protective copy taken before.
TEST(SettingsRegistration, ACatalogueThatJoinedAnotherIsToldWithItsWayBack)
{
    QTemporaryDir shared;
    QTemporaryDir apart; // this computer's folder before the sync client met the other's
    QTemporaryDir data;
    QTemporaryDir backups;
    UserDefaults defaults(QStringLiteral("ovrane-test-mirror-notice"));
    defaults.clear();

    // The other computer's catalogue, the older, with a record.
    Computer other(shared.path(), QStringLiteral("machine-a"));
    other.addObject(QStringLiteral("De A"));
    other.save();
    other.setUp();
    // Lets the clock move on by at least 5 ms, so that what this computer stamps next is later
    // than the other's catalogue.
    QThread::msleep(5);

    auto opened = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(data.filePath(QStringLiteral("default.store"))));
    ASSERT_TRUE(opened.hasValue());
    ModelContainer& container = **opened;
    ModelContext& context = container.mainContext();
    context.insert(new Object3D(QStringLiteral("De B"), std::nullopt, QStringLiteral("stl"), 1, {}, std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE(context.save());
    CloudSyncMonitor monitor(defaults);
    // Each call builds a mirror of the same store with the same state file and machine name; just
    // the cloud folder differs. The second mirror therefore passes for the same computer finding
    // another catalogue. The monitor listens before the caller starts the mirror, so an early
    // notice is not missed.
    auto mirrorOn = [&](const QString& cloud) {
        MirrorEngine::Options options;
        options.cloudFolder = cloud;
        options.statePath = data.filePath(QStringLiteral("default.sync"));
        options.machine = QStringLiteral("machine-b");
        auto mirror = std::make_unique<CatalogMirror>(container, options);
        monitor.listenTo(*mirror);
        return mirror;
    };
    {
        // Lives in this block alone: it is destroyed before the folders are merged and before a
        // second mirror uses the same state file.
        auto alone = mirrorOn(apart.path());
        alone->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return alone->isRunning(); }, 20000));
    }
    // The sync client meets both folders and keeps this computer's format file; the other
    // computer keeps its catalogue.
    carry(apart.path(), shared.path());
    ASSERT_FALSE(other.pull().fault);
    // No notice yet, so the one awaited further down must come from the mirror on the shared
    // folder.
    ASSERT_TRUE(monitor.notices().isEmpty());

    auto* destination = new BackupDestinationStore(defaults, backups.path());
    destination->chooseThisComputer();
    BackupCoordinator coordinator(container, destination, QStringLiteral("1.0"));
    std::optional<std::optional<BackupFile>> copy;
    // Taken before the merge, when the store holds "De B" and not yet "De A".
    coordinator.backUp(BackupReason::beforeMerge, [&](std::optional<BackupFile> file) { copy = file; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return copy.has_value(); }, 10000));
    ASSERT_TRUE(copy->has_value());
    coordinator.refresh();
    // offerWayBack receives the coordinator and the notice but no file from this test, so the copy
    // has to be listed before the dialog is asked for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !coordinator.backups().isEmpty(); }, 10000));

    DeviceFileAccess files{std::nullopt};
    ObjectInsightsStore insights(files);
    NoSearchIndex search;
    LibraryViewModel state(context, insights, LibraryViewModel::Services{&search, nullptr, &files, nullptr, &defaults});
    // Reads through a new context to see what is saved in the store, not what the main context
    // holds in memory. The names are sorted, so the comparisons do not depend on fetch order.
    auto names = [&] {
        QStringList list;
        auto fresh = container.makeContext();
        const QList<Object3D*> objects = (*fresh)->fetch<Object3D>().value();
        for (Object3D* object : objects)
            list.append(object->name());
        list.sort();
        return list;
    };
    QObject window;
    new CatalogNotificationBridge(state, CatalogNotificationBridge::Window::catalogue, nullptr, NotificationHub::shared(), &window);
    // Passes the monitor's notices on to the hub, where the bridge picks them up for the window's
    // state. The rows below are built on the monitor itself and do not take this path.
    CatalogNotificationBridge::relay(monitor, NotificationHub::shared(), &window);
    SyncStatusRows rows(monitor, true);
    QPointer<QDialog> dialog;
    QObject::connect(&rows, &SyncStatusRows::wayBackRequested, &rows,
                     [&](const CloudSyncMonitor::Notice& notice) { dialog = SettingsRegistration::offerWayBack(&rows, &coordinator, notice); });

    auto mirror = mirrorOn(shared.path());
    mirror->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor.notices().isEmpty(); }, 20000));
    // A copy, still usable once the monitor's list changes.
    const MirrorNotice joined = monitor.notices().first().notice;
    EXPECT_EQ(joined.kind, MirrorNotice::Kind::joinedOtherCatalogue);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.status().operationNotice().has_value(); }, 5000));
    EXPECT_EQ(state.status().operationNotice()->kind, OperationNotice::Kind::catalogueJoined);
    EXPECT_EQ(state.status().operationNotice()->message, joined.description());
    EXPECT_EQ(rows.noticeLine()->text(), joined.description());
    // The rows are not shown in this test, so isVisible() would be false whatever the button's
    // state. isVisibleTo() tells whether it would appear if they were.
    EXPECT_TRUE(rows.wayBackButton()->isVisibleTo(&rows));

    // The merged catalogue lost "De B" since: the way back brings it back.
    const QStringList both{QStringLiteral("De A"), QStringLiteral("De B")};
    ASSERT_TRUE(QTest::qWaitFor([&] { return names() == both; }, 20000));
    // Stopped before the deletion, so that from here on the store changes through this test and
    // the restore, not through syncing.
    mirror->stop();
    const QList<Object3D*> merged = context.fetch<Object3D>().value();
    for (Object3D* object : merged)
        if (object->name() == QStringLiteral("De B"))
            context.deleteRecord(object);
    // Without this save, names() would still find "De B", as it reads from another context.
    ASSERT_TRUE(context.save());
    rows.wayBackButton()->click();
    // The click runs the connected lambda at once, so the dialog must already exist here, still
    // waiting for its answer. The cast gives null if there is none or it is not a message box.
    auto* question = qobject_cast<QMessageBox*>(dialog.data());
    ASSERT_TRUE(question);
    // Opening the question must not restore anything by itself.
    ASSERT_EQ(names(), QStringList{QStringLiteral("De A")});
    // The button is found by its label: if that text changes, nothing is clicked and the wait
    // below times out.
    for (QAbstractButton* button : question->buttons())
        if (button->text() == QStringLiteral("Restaurer la copie"))
            button->click();
    // The copy holds "De B" alone and the store "De A" alone, yet both are expected: the restore
    // must add to the catalogue, not replace it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return names() == both; }, 20000));

    // Put away, the notice leaves the rows.
    rows.dismissNoticeButton()->click();
    // Read straight after the click, with no wait: dismissing has to update the rows at once.
    EXPECT_TRUE(rows.noticeLine()->text().isEmpty());
    EXPECT_FALSE(rows.wayBackButton()->isVisibleTo(&rows));
    defaults.clear();
}
