/*
 * Builds the settings presenter from the launch environment's shared objects and connects its
 * signals to the window manager, the catalogue mirror and the backup coordinator. install does the
 * wiring once; much of the work happens later, in lambdas that run when a pane is made or a button
 * is used. They hold plain pointers and references, so the controller and its environment must
 * outlive the presenter and its panes. offerWayBack is reached from the sync rows of the database
 * pane.
 */
#include "App/SettingsRegistration.h"

#include "App/AppController.h"
#include "App/LaunchEnvironment.h"
#include "App/WindowManager.h"
#include "Backup/BackupCoordinator.h"
#include "Defaults/UserDefaults.h"
#include "FileAccess/DeviceFileAccess.h"
#include "ImportExport/ExampleLibrarySeeder.h"
#include "Paths/StandardPaths.h"
#include "Resources/AppResources.h"
#include "Persistence/ModelContainer.h"
#include "Settings/DatabasePane.h"
#include "Settings/SettingsDialogs.h"
#include "Settings/SettingsPresenter.h"
#include "Sync/CatalogMirror.h"
#include "Views/CloudDiagnosticSheet.h"
#include "Views/SyncStatusRows.h"
#include "Widgets/AccessibilityAnnouncer.h"
#include "Store/OvraneDataController.h"

#include <QPointer>

namespace SettingsRegistration {

// Under UI tests it returns before the data controller is asked, so the in-memory, degraded and
// diagnostic fields keep their defaults.
DatabaseSettingsState::StoreCondition storeCondition(LaunchEnvironment& environment, const QString& dataDirectory)
{
    DatabaseSettingsState::StoreCondition condition;
    condition.isUITesting = environment.isUITesting();
    if (condition.isUITesting) {
        condition.storeDirectory = environment.uiTestingScratchDirectory();
        return condition;
    }
    condition.storeDirectory = dataDirectory;
    // Without a data controller only the folder is filled in, and the other fields stay at their
    // defaults.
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
    // The presenter is both sender and context object of the connections made on it below, so they
    // end when it is destroyed.
    auto presenter = std::make_unique<SettingsPresenter>(std::move(settings));
    // The requests the application's windows answer; the window opens at once, so the pane is
    // shown in it right after.
    QObject::connect(presenter.get(), &SettingsPresenter::windowRequested, presenter.get(),
                     [&controller] { controller.windows().openSettings(); });
    QObject::connect(presenter.get(), &SettingsPresenter::livretRequested, presenter.get(),
                     [&controller] { controller.windows().openLivret(); });
    QObject::connect(presenter.get(), &SettingsPresenter::relaunchRequested, presenter.get(),
                     [&controller] { controller.relaunch(); });
    // The database pane shows the mirror's state through the sync monitor's rows (their
    // "Réessayer" asks the mirror to look at the folder now), and its "Diagnostic cloud…" opens
    // the diagnostic sheet over the pane's window.
    QObject::connect(presenter.get(), &SettingsPresenter::databasePaneMade, presenter.get(), [&environment](DatabasePane* pane) {
        // Runs for each database pane made, so every pane gets its own rows. A null mirror is
        // allowed: the rows are told so, and their retry signal is then left unconnected.
        auto* rows = new SyncStatusRows(environment.sharedSyncMonitor(), environment.sharedCatalogMirror() != nullptr);
        pane->setSyncStatusView(rows);
        if (CatalogMirror* mirror = environment.sharedCatalogMirror())
            QObject::connect(rows, &SyncStatusRows::retryRequested, mirror, &CatalogMirror::syncNow);
        // The pane's window and the coordinator are looked up when the request comes, so the
        // dialog opens over whichever window holds the pane at that moment.
        QObject::connect(rows, &SyncStatusRows::wayBackRequested, pane, [&environment, pane](const CloudSyncMonitor::Notice& notice) {
            offerWayBack(pane->window(), environment.sharedBackupCoordinator(), notice);
        });
        QObject::connect(pane, &DatabasePane::diagnosticRequested, pane, [&environment, pane] {
            CatalogMirror* mirror = environment.sharedCatalogMirror();
            // Stays an empty function when there is no mirror, which tells the sheet that no
            // survey can be asked for.
            std::function<void()> survey;
            if (mirror)
                survey = [mirror] { mirror->requestSurvey(); };
            auto* sheet = new CloudDiagnosticSheet(
                environment.storeModeProbe(),
                environment.appDefaults().boolValue(OvraneDataController::cloudSyncEnabledKey).value_or(false),
                environment.sharedSyncMonitor(), std::move(survey), pane->window());
            // Connected before the sheet opens, so a survey requested from it finds its receiver
            // in place. The connection ends when the sheet deletes itself on closing.
            if (mirror)
                QObject::connect(mirror, &CatalogMirror::surveyed, sheet, &CloudDiagnosticSheet::setSurvey);
            sheet->setAnnouncer([](const QString& text) { AccessibilityAnnouncer::announce(text); });
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
        });
    });
    // The factory keeps a plain pointer to the presenter. Returning the unique_ptr moves ownership
    // but not the object, so the pointer stays valid as long as the caller keeps the presenter; it
    // must do so while settings content can still be made.
    controller.windows().setSettingsContentFactory([made = presenter.get()](QWidget* window) { return made->makeContent(window); });
    return presenter;
}

// Finds the copy first and asks second, so the user confirms only when there is something to
// restore. The result is the first dialog, either the alert or the confirmation; the alert that
// tells the outcome comes later and is not returned. The coordinator must outlive the dialog and a
// restore it has started.
QDialog* offerWayBack(QWidget* parent, BackupCoordinator* coordinator, const CloudSyncMonitor::Notice& notice)
{
    const QString title = AppResources::text("Copie de protection");
    // A null coordinator is treated like a search that found nothing and leads to the same alert.
    const std::optional<BackupFile> copy = coordinator ? CloudSyncMonitor::wayBack(notice, coordinator->backups()) : std::nullopt;
    if (!copy)
        return SettingsDialogs::alert(parent, title,
                                      AppResources::text("Aucune copie de protection prise avant la réunion des catalogues ne se trouve "
                                                         "parmi les sauvegardes."));
    // The parent may be closed while the dialog or the restore is under way, so the callbacks hold
    // it through a guarded pointer.
    QPointer<QWidget> owner(parent);
    return SettingsDialogs::confirm(
        parent, title,
        AppResources::text("Cette copie a été prise juste avant que le catalogue de cet ordinateur rejoigne celui d'un autre. "
                           "La restaurer ajoute au catalogue ce qu'elle contient et qui n'y est plus ; rien n'est modifié ni "
                           "effacé. Une copie de l'état actuel est prise juste avant."),
        AppResources::text("Restaurer la copie"), [coordinator, file = *copy, owner, title] {
            // The copy's description is captured by value, since the local optional is gone by the
            // time the user confirms.
            coordinator->restore(file, [coordinator, owner, title](const std::optional<BackupRestoreSummary>& summary) {
                // Only the message is dropped when the parent is gone; the restore has ended by
                // then.
                if (!owner)
                    return;
                // No summary means failure: the coordinator's last error is shown as a warning, or
                // the general sentence when it has none.
                SettingsDialogs::alert(owner, title,
                                       summary ? summary->message()
                                               : coordinator->lastError().value_or(AppResources::text(
                                                     "La restauration n'a pas abouti. Votre catalogue n'a pas été modifié.")),
                                       {}, summary ? SettingsDialogs::AlertTone::information : SettingsDialogs::AlertTone::warning);
            });
        });
}

} // namespace SettingsRegistration
