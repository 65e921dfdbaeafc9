#include "CatalogWindow/CatalogWindowRegistration.h"

#include "App/AppController.h"
#include "App/CatalogUndo.h"
#include "App/LaunchEnvironment.h"
#include "App/WindowManager.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "Commands/CatalogCommandsWiring.h"
#include "Intake/CatalogWindowIntake.h"
#include "FileAccess/DeviceFileAccess.h"
#include "ImportExport/CatalogAccess.h"
#include "ImportExport/ExampleLibrarySeeder.h"
#include "Insights/ObjectInsightsStore.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Inspector/MetadataInspectorView.h"
#include "Preview/PreviewPane.h"
#include "Services/FileAnalyzers.h"
#include "Services/ObjectAnalysisService.h"
#include "Services/SnapshotThumbnails.h"
#include "Services/SpotlightSearchIndex.h"
#include "Store/Library.h"
#include "Store/OvraneDataController.h"
#include "Store/Object3D.h"

#include <QMainWindow>

namespace CatalogWindowRegistration {

void install(AppController& controller, ObjectInsightsStore& sharedInsights)
{
    LaunchEnvironment& environment = controller.environment();
    ObjectInsightsStore* insights = &sharedInsights;
    static SpotlightSearchIndex searchIndex;
    static FileAnalyzers analyzers;
    static SnapshotThumbnails thumbnails(environment.sharedDeviceFileAccess());

    controller.windows().setMainContentFactory([&controller, &environment, insights](QMainWindow* window) -> QWidget* {
        ModelContext& context = environment.sharedModelContainer().mainContext();
        CatalogWindowEnvironment made;
        made.modelContext = &context;
        made.insights = insights;
        made.services = {&searchIndex, &thumbnails, &environment.sharedDeviceFileAccess(), &environment.sharedCatalogUndo(),
                         &environment.appDefaults()};
        made.defaults = &environment.appDefaults();
        made.undo = &environment.sharedCatalogUndo();
        made.backups = environment.sharedBackupCoordinator();
        made.isUITesting = environment.isUITesting();
        if (OvraneDataController* store = environment.dataController()) {
            made.isStoreDegraded = store->isDegraded();
            made.isStoreInMemory = store->isInMemory();
        }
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
        made.hooks.openObject = [&controller](Object3D& object, CatalogWindowHooks::OpenMode) {
            controller.windows().openObjectViewer(object.persistentModelID().toText());
        };
        made.hooks.openSettings = [&controller] { controller.windows().openSettings(); };
        // The preview and the inspector of a window share its analysis service, made with the
        // first of them and owned by the window's state.
        const auto analysisOf = [insights, &environment](LibraryViewModel& viewModel) {
            if (auto* made = viewModel.findChild<ObjectAnalysisService*>(QString(), Qt::FindDirectChildrenOnly))
                return made;
            return new ObjectAnalysisService(*insights, analyzers, environment.sharedDeviceFileAccess(),
                                             ObjectAnalysisService::defaultAnalysisDelay, AnalysisClock::system(), &viewModel);
        };
        made.hooks.makePreview = [analysisOf, &controller](LibraryViewModel& viewModel, QWidget* parent) -> QWidget* {
            return new PreviewPane(viewModel, *analysisOf(viewModel), &controller.reviewPrompt(), parent);
        };
        made.hooks.makeInspector = [analysisOf, &controller](LibraryViewModel& viewModel, QWidget* parent) -> QWidget* {
            InspectorHooks hooks;
            hooks.openSettings = [&controller] { controller.windows().openSettings(); };
            return new MetadataInspectorView(viewModel, *analysisOf(viewModel), std::move(hooks), parent);
        };
        made.hooks.relaunch = [&controller] { controller.relaunch(); };
        CatalogWindowIntake::installHooks(made.hooks, window, controller);
        CatalogCommandsWiring::plugInto(made.hooks);
        return new CatalogWindowContent(std::move(made), window);
    });
}

void restoreOtherWindows(AppController& controller)
{
    for (int left = CatalogSceneStorage::unclaimedCount(controller.environment().appDefaults()); left > 0; --left)
        controller.windows().openMainWindow();
}

} // namespace CatalogWindowRegistration
