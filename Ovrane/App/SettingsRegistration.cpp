#include "App/SettingsRegistration.h"

#include "App/AppController.h"
#include "App/LaunchEnvironment.h"
#include "App/WindowManager.h"
#include "Defaults/UserDefaults.h"
#include "FileAccess/DeviceFileAccess.h"
#include "ImportExport/ExampleLibrarySeeder.h"
#include "Paths/StandardPaths.h"
#include "Persistence/ModelContainer.h"
#include "Settings/DatabasePane.h"
#include "Settings/SettingsPresenter.h"
#include "Sync/CatalogMirror.h"
#include "Views/CloudDiagnosticSheet.h"
#include "Views/SyncStatusRows.h"
#include "Widgets/AccessibilityAnnouncer.h"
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
    auto presenter = std::make_unique<SettingsPresenter>(std::move(settings));
    // The requests the application's windows answer; the window opens at once, so the pane is
    // shown in it right after.
    QObject::connect(presenter.get(), &SettingsPresenter::windowRequested, presenter.get(),
                     [&controller] { controller.windows().openSettings(); });
    QObject::connect(presenter.get(), &SettingsPresenter::livretRequested, presenter.get(),
                     [&controller] { controller.windows().openLivret(); });
    QObject::connect(presenter.get(), &SettingsPresenter::relaunchRequested, presenter.get(),
                     [&controller] { controller.relaunch(); });
    // The database pane shows the mirror's state through the sync monitor's rows, and its
    // "Diagnostic cloud…" opens the diagnostic sheet over the pane's window.
    QObject::connect(presenter.get(), &SettingsPresenter::databasePaneMade, presenter.get(), [&environment](DatabasePane* pane) {
        pane->setSyncStatusView(new SyncStatusRows(environment.sharedSyncMonitor(), environment.sharedCatalogMirror() != nullptr));
        QObject::connect(pane, &DatabasePane::diagnosticRequested, pane, [&environment, pane] {
            CatalogMirror* mirror = environment.sharedCatalogMirror();
            std::function<void()> survey;
            if (mirror)
                survey = [mirror] { mirror->requestSurvey(); };
            auto* sheet = new CloudDiagnosticSheet(
                environment.storeModeProbe(),
                environment.appDefaults().boolValue(OvraneDataController::cloudSyncEnabledKey).value_or(false),
                environment.sharedSyncMonitor(), std::move(survey), pane->window());
            if (mirror)
                QObject::connect(mirror, &CatalogMirror::surveyed, sheet, &CloudDiagnosticSheet::setSurvey);
            sheet->setAnnouncer([](const QString& text) { AccessibilityAnnouncer::announce(text); });
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
        });
    });
    controller.windows().setSettingsContentFactory([made = presenter.get()](QWidget* window) { return made->makeContent(window); });
    return presenter;
}

} // namespace SettingsRegistration
