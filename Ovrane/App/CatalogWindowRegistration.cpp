/*
 * Gives the window manager a factory that makes the content of a main window. Each run of the
 * factory fills an environment with pointers to the shared services and with callbacks into the
 * controller, makes the assembly, makes the content from both and connects the two. The shared
 * objects are looked up inside the factory, not when it is installed. Further windows from the
 * last run are opened through the window manager too.
 */
#include "App/CatalogWindowRegistration.h"

#include "App/AppController.h"
#include "App/AppServices.h"
#include "App/CatalogWindowAssembly.h"
#include "App/ExampleSeeding.h"
#include "App/LaunchEnvironment.h"
#include "App/WindowManager.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "FileAccess/DeviceFileAccess.h"
#include "ImportExport/CatalogAccess.h"
#include "ImportExport/ExampleLibrarySeeder.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Shared/CatalogUndo.h"
#include "Store/OvraneDataController.h"

#include <QMainWindow>

namespace CatalogWindowRegistration {

void install(AppController& controller, ObjectInsightsStore& sharedInsights, AppServices& services,
             SettingsPresenter& settings)
{
    LaunchEnvironment& environment = controller.environment();
    ObjectInsightsStore* insights = &sharedInsights;

    // All captures but `insights` are references kept as long as the factory, so what they name
    // must outlive it.
    controller.windows().setMainContentFactory([&controller, &environment, insights, &services, &settings](QMainWindow* window) -> QWidget* {
        ModelContext& context = environment.sharedModelContainer().mainContext();
        CatalogWindowEnvironment made;
        made.modelContext = &context;
        made.insights = insights;
        made.services = {&services.searchIndex, &services.thumbnails, &environment.sharedDeviceFileAccess(), &environment.sharedCatalogUndo(),
                         &environment.appDefaults(), &environment.sharedCloudStorage()};
        made.defaults = &environment.appDefaults();
        made.undo = &environment.sharedCatalogUndo();
        made.backups = environment.sharedBackupCoordinator();
        made.isUITesting = environment.isUITesting();
        // There is no data controller under UI tests; the store's flags and problem then keep
        // their defaults.
        if (OvraneDataController* store = environment.dataController()) {
            made.isStoreDegraded = store->isDegraded();
            made.isStoreInMemory = store->isInMemory();
            made.storeProblem = store->storeProblem();
        }
        const CatalogAccess access{&context, &environment.sharedDeviceFileAccess(), &environment.appDefaults()};
        const QString examples = ExampleLibrarySeeder::exampleModelsFolder(environment.uiTestingScratchDirectory());
        made.seedExampleLibrary = ExampleSeeding::forStates(access, examples);
        made.takePendingOpenObjectIdentifier = [&controller] { return controller.takePendingOpenObjectIdentifier(); };
        made.isQuitting = [&controller] { return controller.isQuitting(); };
        // The assembly is made first because the content takes it as its parts; the content's
        // signals can be connected only after that.
        auto* assembly = new CatalogWindowAssembly(window, controller, *insights, services, settings);
        made.parts = assembly;
        made.offersImport = true;
        made.loadsObjectsInBackground = true;
        auto* content = new CatalogWindowContent(std::move(made), window);
        assembly->connectContent(*content);
        return content;
    });
}

void restoreOtherWindows(AppController& controller)
{
    // The count is read once, before a window opens. With 2 unclaimed, two windows open, even if
    // the count falls as each new window claims its own.
    for (int left = CatalogSceneStorage::unclaimedCount(controller.environment().appDefaults()); left > 0; --left)
        controller.windows().openMainWindow();
}

} // namespace CatalogWindowRegistration
