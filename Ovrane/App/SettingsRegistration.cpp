#include "App/SettingsRegistration.h"

#include "App/AppAppearance.h"
#include "App/AppController.h"
#include "App/LaunchEnvironment.h"
#include "App/WindowManager.h"
#include "Desktop/FileManagerReveal.h"
#include "FileAccess/DeviceFileAccess.h"
#include "FileActions/FilePanels.h"
#include "FileActions/SlicerAppManager.h"
#include "ImportExport/ExampleLibrarySeeder.h"
#include "Onboarding/AccessibilityAnnouncer.h"
#include "Paths/StandardPaths.h"
#include "Persistence/ModelContainer.h"
#include "Search/SearchIndexManager.h"
#include "Settings/SettingsPresenter.h"
#include "Store/OvraneDataController.h"

namespace SettingsRegistration {

DatabaseSettingsState::StoreCondition storeCondition(LaunchEnvironment& environment, const QString& dataDirectory)
{
    DatabaseSettingsState::StoreCondition condition;
    condition.isUITesting = environment.isUITesting();
    if (condition.isUITesting) {
        condition.storeDirectory = environment.uiTestingScratchDirectory();
        return condition;
    }
    condition.storeDirectory = dataDirectory;
    if (OvraneDataController* controller = environment.dataController()) {
        condition.isStoreInMemory = controller->isInMemory();
        condition.isDegraded = controller->isDegraded();
        condition.startupDiagnostic = controller->cloudStartupDiagnostic();
        condition.startupErrorType = controller->cloudStartupErrorType();
    }
    return condition;
}

std::unique_ptr<SettingsPresenter> install(AppController& controller)
{
    LaunchEnvironment& environment = controller.environment();
    SettingsPresenter::Environment settings;
    settings.context = &environment.sharedModelContainer().mainContext();
    settings.defaults = &environment.appDefaults();
    settings.backups = environment.sharedBackupCoordinator();
    settings.deviceFiles = &environment.sharedDeviceFileAccess();
    settings.store = storeCondition(environment, StandardPaths::dataDirectory());
    settings.examplesFolder = ExampleLibrarySeeder::exampleModelsFolder(environment.uiTestingScratchDirectory());
    settings.indexObject = [](Object3D& object) { SearchIndexManager::indexObject(object); };
    settings.openLivret = [&controller] { controller.windows().openLivret(); };
    settings.relaunch = [&controller] { controller.relaunch(); };
    settings.chooseSlicer = [&environment](std::function<void()> done) {
        SlicerAppManager::chooseSlicerApp({environment.appDefaults(), environment.sharedDeviceFileAccess(), FileDialogPanels::shared()},
                                          [done = std::move(done)](bool) { done(); });
    };
    settings.announce = [](const QString& text) { AccessibilityAnnouncer::announce(text); };
    settings.reveal = [](const QString& path) { FileManagerReveal::reveal(path); };
    settings.openWindow = [&controller] { controller.windows().openSettings(); };
    settings.makeAppearancePicker = [&environment](QWidget* parent) { return new AppearancePicker(environment.appDefaults(), parent); };
    auto presenter = std::make_unique<SettingsPresenter>(std::move(settings));
    controller.windows().setSettingsContentFactory([made = presenter.get()](QWidget* window) { return made->makeContent(window); });
    return presenter;
}

} // namespace SettingsRegistration
