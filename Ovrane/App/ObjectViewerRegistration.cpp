#include "App/ObjectViewerRegistration.h"

#include "App/AppController.h"
#include "App/AppServices.h"
#include "App/ExampleSeeding.h"
#include "App/LaunchEnvironment.h"
#include "App/MetadataPanelWiring.h"
#include "App/ObjectViewerTabs.h"
#include "App/WindowManager.h"
#include "Catalog/LibraryViewModel.h"
#include "FileAccess/DeviceFileAccess.h"
#include "ImportExport/ExampleLibrarySeeder.h"
#include "ObjectPanel/MetadataPanelView.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Services/ObjectAnalysisService.h"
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
    SettingsPresenter* presenter = &settings;
    controller.windows().setObjectViewerContentFactory([viewer, &environment, presenter](QMainWindow* window,
                                                                                          const QString& identifier) {
        auto* content = new ObjectViewerWindow(identifier, viewer, window);
        // The state and the inspector get what a catalogue window's get.
        QObject::connect(content, &ObjectViewerWindow::stateBuilt, content,
                         [&environment](LibraryViewModel& state, ObjectAnalysisService& analysis) {
                             state.setWorkHooks(MetadataPanelWiring::workHooks(analysis, environment.sharedDeviceFileAccess()));
                         });
        QObject::connect(content, &ObjectViewerWindow::inspectorMade, content,
                         [content, &environment, presenter](MetadataPanelView& inspector) {
                             MetadataPanelWiring::connectInspector(inspector, *content->viewModel(), environment, *presenter);
                         });
        return content;
    });
    // Viewers opened next to another one gather as tabs of one window.
    return new ObjectViewerTabs(controller.windows(), owner);
}

} // namespace ObjectViewerRegistration
