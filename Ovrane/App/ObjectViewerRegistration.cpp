#include "App/ObjectViewerRegistration.h"

#include "App/AppController.h"
#include "App/AppServices.h"
#include "App/ExampleSeeding.h"
#include "App/LaunchEnvironment.h"
#include "App/ObjectPaneAssembly.h"
#include "App/ObjectViewerTabs.h"
#include "App/WindowManager.h"
#include "FileAccess/DeviceFileAccess.h"
#include "ImportExport/ExampleLibrarySeeder.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Shared/CatalogUndo.h"
#include "Viewer/ObjectViewerWindow.h"

#include <QMainWindow>

namespace ObjectViewerRegistration {

ObjectViewerTabs* install(AppController& controller, ObjectInsightsStore& insights, AppServices& services,
                          SettingsPresenter& settings, QObject* owner)
{
    LaunchEnvironment& environment = controller.environment();
    ObjectViewerWindow::Environment viewer;
    viewer.modelContext = &environment.sharedModelContainer().mainContext();
    viewer.insights = &insights;
    // What a catalogue window's state is built with; the catalogue undo itself (not its stack):
    // the state registers its edits on it.
    viewer.services = {&services.searchIndex, &services.thumbnails, &environment.sharedDeviceFileAccess(),
                       &environment.sharedCatalogUndo(), &environment.appDefaults(), &environment.sharedCloudStorage()};
    viewer.seedExampleLibrary = ExampleSeeding::forStates(
        {&environment.sharedModelContainer().mainContext(), &environment.sharedDeviceFileAccess(), &environment.appDefaults()},
        ExampleLibrarySeeder::exampleModelsFolder(environment.uiTestingScratchDirectory()));
    controller.windows().setObjectViewerContentFactory(
        [viewer, &controller, &insights, &services, &settings](QMainWindow* window, const QString& identifier) {
            // The window's preview, inspector and following of the catalogue, as a catalogue
            // window's are made.
            auto* parts = new ObjectPaneAssembly(CatalogNotificationBridge::Window::viewer, window, controller, insights,
                                                 services, settings);
            return new ObjectViewerWindow(identifier, viewer, *parts, window);
        });
    // Viewers opened next to another one gather as tabs of one window.
    return new ObjectViewerTabs(controller.windows(), owner);
}

} // namespace ObjectViewerRegistration
