#include "AppStateFixture.h"

#include "App/AppController.h"
#include "App/LaunchEnvironment.h"
#include "App/WindowManager.h"
#include "App/SettingsRegistration.h"
#include "Backup/BackupCoordinator.h"
#include "Backup/BackupDestinationStore.h"
#include "Catalog/LibraryViewModel.h"
#include "Commands/CatalogNotificationBridge.h"
#include "Defaults/UserDefaults.h"
#include "FileAccess/DeviceFileAccess.h"
#include "Insights/ObjectInsightsStore.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Settings/DatabasePane.h"
#include "Settings/SettingsPresenter.h"
#include "Shared/NotificationHub.h"
#include "Store/Object3D.h"
#include "Views/CloudDiagnosticSheet.h"
#include "Views/SyncStatusRows.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

LaunchEnvironment::Options options(const QStringList& arguments, const QString& dataDirectory, const QString& temporary = {})
{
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
    defaults.clear();
    BackupDestinationStore* destination = nullptr;
    LaunchEnvironment::setBackupCoordinatorFactory([&](ModelContainer& container) {
        destination = new BackupDestinationStore(defaults, backups.path());
        destination->chooseThisComputer();
        return new BackupCoordinator(container, destination, QStringLiteral("1.0"));
    });
    LaunchEnvironment environment(options({QStringLiteral("ovrane")}, data.path()));
    BackupCoordinator* coordinator = environment.sharedBackupCoordinator();
    LaunchEnvironment::setBackupCoordinatorFactory({});
    ASSERT_TRUE(coordinator);
    ModelContext& context = environment.sharedModelContainer().mainContext();
    auto* chair = new Object3D(QStringLiteral("Chaise"), std::nullopt, QStringLiteral("stl"), 1, {}, std::nullopt, std::nullopt, std::nullopt);
    context.insert(chair);
    ASSERT_TRUE(context.save());

    std::optional<std::optional<BackupFile>> copy;
    coordinator->backUp(BackupReason::manual, [&](std::optional<BackupFile> file) { copy = file; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return copy.has_value(); }, 10000));
    ASSERT_TRUE(copy->has_value()) << coordinator->lastError().value_or(QString()).toStdString();
    context.deleteRecord(chair);
    ASSERT_TRUE(context.save());

    DeviceFileAccess files{std::nullopt};
    ObjectInsightsStore insights(files);
    NoSearchIndex search;
    LibraryViewModel state(context, insights, LibraryViewModel::Services{&search, nullptr, &files, nullptr, &defaults});
    state.snapshot().reloadAll();
    ASSERT_TRUE(state.snapshot().objects().isEmpty());
    QObject window;
    new CatalogNotificationBridge(state, nullptr, NotificationHub::shared(), &window);

    QSignalSpy restored(&NotificationHub::shared(), &NotificationHub::backupDidRestore);
    coordinator->restore(**copy);
    ASSERT_TRUE(restored.wait(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.snapshot().objects().size() == 1; }, 5000));
    EXPECT_EQ(state.snapshot().objects().first()->name(), QStringLiteral("Chaise"));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<DatabasePane*>() != nullptr; }, 5000));
    auto* pane = window->findChild<DatabasePane*>();
    EXPECT_TRUE(pane->findChild<SyncStatusRows*>());
    emit pane->diagnosticRequested();
    auto* sheet = window->findChild<CloudDiagnosticSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    sheet->close();
    window->close();
}
