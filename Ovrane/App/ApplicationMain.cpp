#include "App/ApplicationMain.h"

#include "App/AppController.h"
#include "App/AppRelaunch.h"
#include "App/BuildInfo.h"
#include "App/CatalogCommandsWiring.h"
#include "App/CatalogWindowRegistration.h"
#include "App/LaunchEnvironment.h"
#include "App/LaunchProbe.h"
#include "App/ObjectViewerTabs.h"
#include "App/QuitSignals.h"
#include "App/SettingsRegistration.h"
#include "App/SingleInstance.h"
#include "App/WindowManager.h"
#include "Backup/BackupCoordinator.h"
#include "Catalog/CatalogMergePlan.h"
#include "Catalog/CloudStorageHooks.h"
#include "Catalog/LibraryViewModel.h"
#include "FileAccess/DeviceFileAccess.h"
#include "ImportExport/ExampleLibrarySeeder.h"
#include "Insights/ObjectInsightsStore.h"
#include "Logging/Log.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Preferences/UITestingDetection.h"
#include "Resources/AppResources.h"
#include "Search/SearchIndexManager.h"
#include "Services/DesktopSearchIndex.h"
#include "Services/SnapshotThumbnails.h"
#include "Settings/SettingsPresenter.h"
#include "Shared/CatalogUndo.h"
#include "Store/Library.h"
#include "Viewer/ObjectViewerWindow.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMainWindow>
#include <QMessageBox>

#include <cstdio>

namespace ApplicationMain {

namespace {

// How long a relaunched process waits for the old one to let go of the store.
constexpr std::chrono::milliseconds relaunchLockWait{5000};

// Says why the program ends at once: on standard error, and in a dialog unless the start is
// automated (UI tests cannot answer one).
void tell(const QString& message)
{
    std::fprintf(stderr, "ovrane: %s\n", message.toLocal8Bit().constData());
    if (!UITestingDetection::isRunningUITests())
        QMessageBox::warning(nullptr, QStringLiteral("Ovrane"), message);
}

// Object viewer windows: each builds its own catalogue state over the shared context, insights,
// device files and undo manager.
void registerObjectViewer(AppController& controller, LaunchEnvironment& environment, ObjectInsightsStore* insights,
                          QObject* owner)
{
    static DesktopSearchIndex searchIndex;
    static SnapshotThumbnails thumbnails(environment.sharedDeviceFileAccess());
    ObjectViewerWindow::Environment viewer;
    viewer.modelContext = &environment.sharedModelContainer().mainContext();
    viewer.insights = insights;
    viewer.searchIndex = &searchIndex;
    viewer.thumbnails = &thumbnails;
    viewer.deviceFiles = &environment.sharedDeviceFileAccess();
    viewer.undoManager = &environment.sharedCatalogUndo().manager();
    viewer.defaults = &environment.appDefaults();
    viewer.reviewPrompt = &controller.reviewPrompt();
    CloudStorageHooks::fill(viewer.workHooks, environment.sharedCloudStorage());
    viewer.seedExampleLibrary = [&environment](LibraryViewModel& state) {
        const CatalogAccess access{&state.modelContext(), &environment.sharedDeviceFileAccess(), &environment.appDefaults()};
        ModelContext* context = &state.modelContext();
        ExampleLibrarySeeder::seedExampleLibraryIfNeeded(
            access, ExampleLibrarySeeder::exampleModelsFolder(environment.uiTestingScratchDirectory()),
            [context](const QString& name, const QList<Object3D*>& objects) {
                auto* library = new Library(name, QLatin1String(ExampleLibrarySeeder::libraryIconName));
                context->insert(library);
                library->setObjects(objects);
                return library;
            });
    };
    controller.windows().setObjectViewerContentFactory([viewer](QMainWindow* window, const QString& identifier) {
        return new ObjectViewerWindow(identifier, viewer, window);
    });
    // Viewers opened next to another one gather as tabs of one window.
    new ObjectViewerTabs(controller.windows(), owner);
}

} // namespace

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ovrane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OVRANE_VERSION_TEXT));
    QGuiApplication::setDesktopFileName(QStringLiteral("ovrane"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Ovrane/icons/ovrane.svg")));

    // From here on SIGTERM and SIGINT end the program through its ordinary road.
    auto quitSignals = std::make_unique<QuitSignals>();

    const QStringList arguments = app.arguments().mid(1);
    const ExternalRequest request = ExternalRequest::fromArguments(arguments, QDir::currentPath());
    const bool relaunched = arguments.contains(QLatin1String(AppRelaunch::relaunchArgument));

    SingleInstance instance(SingleInstance::defaultName(UITestingDetection::isRunningUITests()));
    switch (instance.claim(request, relaunched ? relaunchLockWait : std::chrono::milliseconds(0))) {
    case SingleInstance::Outcome::primary:
        break;
    case SingleInstance::Outcome::forwarded:
        return 0;
    case SingleInstance::Outcome::unreachable:
        tell(AppResources::text("Ovrane est déjà ouvert mais ne répond pas."));
        return 1;
    case SingleInstance::Outcome::stillRunning:
        tell(AppResources::text("Ovrane n'a pas pu redémarrer : l'instance précédente est toujours ouverte. Quittez-la, puis ouvrez Ovrane à nouveau."));
        return 1;
    }

    // The backup engine of this run, over the catalogue's container; the launch environment
    // makes none under UI tests or with the store in memory. Owned by the application object.
    LaunchEnvironment::setBackupCoordinatorFactory([&app](ModelContainer& container) {
        return new BackupCoordinator(container, nullptr, QCoreApplication::applicationVersion(), &app);
    });
    // The launch order: UI-testing mode, then the store (through the backup coordinator).
    LaunchEnvironment& environment = LaunchEnvironment::shared();
    if (environment.isUITesting())
        OVRANE_LOG_INFO("app") << "running under UI tests";
    environment.sharedBackupCoordinator();
    environment.sharedModelContainer();
    // The desktop search index: our own file, or the in-memory one under UI tests. Nothing
    // refreshes command-line shortcut parameters yet, so a refresh has nothing to call.
    SearchIndexManager::configure({environment.isUITesting(), &environment.testSearchIndex(),
                                   SearchIndexManager::defaultIndexPath(), {}});

    AppController controller(environment);
    // One insight per object for the run, shared by the catalogue and viewer windows.
    auto* insights = new ObjectInsightsStore(environment.sharedDeviceFileAccess(), &app);
    // The catalogue menus in every window's bar, the one merge of duplicates and the edits the
    // commands call on a window's state.
    CatalogCommandsWiring::CatalogueEdits edits;
    edits.addObjects = [](LibraryViewModel& state, const QList<Object3D*>& objects, Library* library) {
        state.addObjects(objects, library);
    };
    edits.removeObjects = [](LibraryViewModel& state, const QList<Object3D*>& objects, Library* library) {
        state.removeObjects(objects, library);
    };
    edits.setRating = [](LibraryViewModel& state, int rating, const QList<Object3D*>& objects) {
        state.setRating(rating, objects);
    };
    edits.setFavorite = [](LibraryViewModel& state, bool favorite, const QList<Object3D*>& objects) {
        state.setFavorite(favorite, objects);
    };
    const DuplicateMerger::Operations merge{
        [](LibraryViewModel& state) {
            const std::shared_ptr<CatalogMergePlan> plan = state.duplicatePlan();
            return plan && !plan->isEmpty();
        },
        [](LibraryViewModel& state) {
            if (const std::shared_ptr<CatalogMergePlan> plan = state.duplicatePlan())
                state.mergeDuplicates(*plan);
        }};
    CatalogCommandsWiring::installApplication(controller, merge, edits);
    // The settings window, opened by the menu or at a pane by the windows' buttons.
    const std::unique_ptr<SettingsPresenter> settings = SettingsRegistration::install(controller);
    CatalogWindowRegistration::install(controller, *insights, *settings);
    QObject::connect(&instance, &SingleInstance::requestReceived, &controller, &AppController::handle);
    controller.installQuitSignals(quitSignals.release());
    registerObjectViewer(controller, environment, insights, &app);
    controller.start(request);
    CatalogWindowRegistration::restoreOtherWindows(controller);
    if (LaunchProbe::isRequested()) {
        const QList<QMainWindow*> windows = controller.windows().mainWindows();
        if (!windows.isEmpty())
            LaunchProbe::reportWhenShown(windows.first());
    }
    return app.exec();
}

} // namespace ApplicationMain
