#include "App/ObjectViewerRegistration.h"

#include "App/AppController.h"
#include "App/AppServices.h"
#include "App/ExampleSeeding.h"
#include "App/LaunchEnvironment.h"
#include "App/ObjectViewerTabs.h"
#include "App/WindowManager.h"
#include "ImportExport/ExampleLibrarySeeder.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Shared/CatalogUndo.h"
#include "Viewer/ObjectViewerWindow.h"

namespace ObjectViewerRegistration {

ObjectViewerTabs* install(AppController& controller, ObjectInsightsStore& insights, AppServices& services, QObject* owner)
{
    LaunchEnvironment& environment = controller.environment();
    ObjectViewerWindow::Environment viewer;
    viewer.modelContext = &environment.sharedModelContainer().mainContext();
    viewer.insights = &insights;
    viewer.searchIndex = &services.searchIndex;
    viewer.thumbnails = &services.thumbnails;
    viewer.deviceFiles = &environment.sharedDeviceFileAccess();
    // The catalogue undo itself (not its stack): the state registers its edits on it.
    viewer.undoManager = &environment.sharedCatalogUndo();
    viewer.defaults = &environment.appDefaults();
    viewer.reviewPrompt = &controller.reviewPrompt();
    viewer.cloudStorage = &environment.sharedCloudStorage();
    viewer.seedExampleLibrary = ExampleSeeding::forStates(
        {&environment.sharedModelContainer().mainContext(), &environment.sharedDeviceFileAccess(), &environment.appDefaults()},
        ExampleLibrarySeeder::exampleModelsFolder(environment.uiTestingScratchDirectory()));
    controller.windows().setObjectViewerContentFactory([viewer](QMainWindow* window, const QString& identifier) {
        return new ObjectViewerWindow(identifier, viewer, window);
    });
    return new ObjectViewerTabs(controller.windows(), owner);
}

} // namespace ObjectViewerRegistration
