/*
 * Builds the content of each main window from what the application shares. Installing hands the
 * window manager a factory, and each time that runs it fills a new CatalogWindowEnvironment from
 * the launch environment and the controller, then makes the content widget from it. The insights
 * store, search index and thumbnails are made once and shared by the windows, while the store
 * state and UI-test flag are read again for each window. What a window needs later, such as
 * seeding or quitting, goes in as lambdas that call back into the controller or the seeder.
 */
#include "CatalogWindow/CatalogWindowRegistration.h"

#include "App/AppController.h"
#include "App/CatalogUndo.h"
#include "App/LaunchEnvironment.h"
#include "App/WindowManager.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "FileAccess/DeviceFileAccess.h"
#include "ImportExport/CatalogAccess.h"
#include "ImportExport/ExampleLibrarySeeder.h"
#include "Insights/ObjectInsightsStore.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Services/SnapshotThumbnails.h"
#include "Services/SpotlightSearchIndex.h"
#include "Store/Library.h"
#include "Store/OvraneDataController.h"
#include "Store/Object3D.h"

#include <QMainWindow>

namespace CatalogWindowRegistration {

void install(AppController& controller)
{
    LaunchEnvironment& environment = controller.environment();
    // Shared by every window of the run, owned by the controller's lifetime.
    auto* insights = new ObjectInsightsStore(environment.sharedDeviceFileAccess(), &controller);
    // Function statics, built on the first call and alive until the process ends, so the factory
    // can take their addresses without capturing them. The thumbnails keep the file access of that
    // first call's environment.
    static SpotlightSearchIndex searchIndex;
    static SnapshotThumbnails thumbnails(environment.sharedDeviceFileAccess());

    // The controller and its environment are captured by reference and must outlive the factory
    // and the lambdas it makes. `insights` is a local pointer, so it is copied.
    controller.windows().setMainContentFactory([&controller, &environment, insights](QMainWindow* window) -> QWidget* {
        ModelContext& context = environment.sharedModelContainer().mainContext();
        CatalogWindowEnvironment made;
        made.modelContext = &context;
        made.insights = insights;
        // Filled by position: the order here has to follow the order of the fields in Services.
        made.services = {&searchIndex, &thumbnails, &environment.sharedDeviceFileAccess(), &environment.sharedCatalogUndo(),
                         &environment.appDefaults()};
        made.defaults = &environment.appDefaults();
        made.undo = &environment.sharedCatalogUndo();
        made.backups = environment.sharedBackupCoordinator();
        made.isUITesting = environment.isUITesting();
        // Without a data controller both flags keep their default of false.
        if (OvraneDataController* store = environment.dataController()) {
            made.isStoreDegraded = store->isDegraded();
            made.isStoreInMemory = store->isInMemory();
        }
        // A small bundle of pointers, copied into the seeding lambdas because this local is gone
        // by the time they run.
        const CatalogAccess access{&context, &environment.sharedDeviceFileAccess(), &environment.appDefaults()};
        const QString examples = ExampleLibrarySeeder::exampleModelsFolder(environment.uiTestingScratchDirectory());
        made.seedExampleLibrary = [access, examples](LibraryViewModel&) {
            ExampleLibrarySeeder::seedExampleLibraryIfNeeded(
                access, examples, [access](const QString& name, const QList<Object3D*>& objects) {
                    auto* library = new Library(name, QLatin1String(ExampleLibrarySeeder::libraryIconName));
                    access.context->insert(library);
                    library->setObjects(objects);
                    return library;
                });
        };
        made.takePendingOpenObjectIdentifier = [&controller] { return controller.takePendingOpenObjectIdentifier(); };
        made.isQuitting = [&controller] { return controller.isQuitting(); };
        // The open mode is ignored: both modes lead to the same call, which gets the object's
        // identifier as text.
        made.hooks.openObject = [&controller](Object3D& object, CatalogWindowHooks::OpenMode) {
            controller.windows().openObjectViewer(object.persistentModelID().toText());
        };
        made.hooks.openSettings = [&controller] { controller.windows().openSettings(); };
        made.hooks.relaunch = [&controller] { controller.relaunch(); };
        return new CatalogWindowContent(std::move(made), window);
    });
}

void restoreOtherWindows(AppController& controller)
{
    // The count is read once, before the loop, so opening a window cannot change how many follow:
    // 2 unclaimed scenes give two calls, 0 gives none.
    for (int left = CatalogSceneStorage::unclaimedCount(controller.environment().appDefaults()); left > 0; --left)
        controller.windows().openMainWindow();
}

} // namespace CatalogWindowRegistration
