/*
 * Builds a window's import side in two stages. The constructor makes what needs no catalogue: the
 * file intake, its drop target and its source of waiting URLs. attachState later adds the import
 * runs and the sheets and hands them to the intake. The sidebar actions and the welcome read the
 * members set there, so before it the first stay null and the second is given null pointers.
 */
#include "App/CatalogWindowIntake.h"

#include "App/AboutWindow.h"
#include "App/AppController.h"
#include "App/LaunchEnvironment.h"
#include "App/WindowManager.h"
#include "Backup/BackupCoordinator.h"
#include "Catalog/LibraryViewModel.h"
#include "Intake/FileIntake.h"
#include "Intake/ImportRuns.h"
#include "Intake/SidebarLibraryActions.h"
#include "Onboarding/WelcomeView.h"
#include "Onboarding/WindowHelpers.h"
#include "Shared/NotificationHub.h"
#include "Sheets/ContentSheets.h"

#include <QMainWindow>

CatalogWindowIntake::CatalogWindowIntake(QMainWindow* window, AppController& controller)
    : QObject(window), m_window(window), m_controller(controller),
      m_backups(ProtectiveCopier::of(controller.environment().sharedBackupCoordinator())),
      m_intake(new FileIntake(window, m_backups, &controller.reviewPrompt(), controller.environment().appDefaults()))
{
    WindowMinimumSize::install(window, WindowMinimumSize::catalogueMinimum, WindowMinimumSize::catalogueRecovery);
    AppController* app = &controller;
    // The waiting URLs stay with the controller and are asked for at each call, so those that
    // arrive before the catalogue are still found by the drain in attachState.
    m_intake->setPendingSource([app] { return app->takePendingExternalURLs(); },
                               [app] { return !app->pendingExternalURLs().isEmpty(); });
    m_intake->installDropTarget(window);
    connect(&NotificationHub::shared(), &NotificationHub::externalImportRequested, m_intake,
            &FileIntake::drainPendingExternalURLs);
}

CatalogWindowIntake::~CatalogWindowIntake() = default;

void CatalogWindowIntake::attachState(LibraryViewModel& viewModel, LibraryOperations& operations)
{
    if (m_viewModel)
        return;
    m_viewModel = &viewModel;
    m_operations = &operations;
    m_runs = new ImportRuns(operations, this);
    m_sheets = new ContentSheets(m_window, viewModel, operations, m_backups);
    // Handed over before the drain below, so that the waiting files meet an intake that already
    // has its catalogue, sheets and runs.
    m_intake->setCatalogueState(&viewModel, &operations, m_sheets, m_runs);
    // The end of the window's first appearance: what waits is imported now.
    m_intake->drainPendingExternalURLs();
}

SidebarLibraryActions* CatalogWindowIntake::sidebarActions(QWidget* sidebar)
{
    // A call before attachState returns null and stores nothing, so a later one can still make the
    // actions. Once made they keep the first `sidebar`; the argument of further calls is ignored.
    if (!m_sidebarActions && m_viewModel && m_operations)
        m_sidebarActions = new SidebarLibraryActions(
            sidebar, *m_viewModel, *m_operations,
            {m_backups, &m_controller.reviewPrompt(), &m_controller.environment().appDefaults(), m_runs});
    return m_sidebarActions;
}

OnboardingView* CatalogWindowIntake::makeWelcome(std::function<void()> continueAction, QWidget* parent)
{
    WelcomeView::Environment environment;
    environment.viewModel = m_viewModel;
    environment.operations = m_operations;
    environment.runs = m_runs;
    environment.backups = m_backups;
    // Without a coordinator, as under UI tests or with an in-memory store, the destination keeps
    // its default.
    if (BackupCoordinator* coordinator = m_controller.environment().sharedBackupCoordinator())
        environment.destination = &coordinator->destination();
    AppController* app = &m_controller;
    environment.openLivret = [app] { app->windows().openLivret(); };
    const AboutWindow::Details details = AboutWindow::currentDetails();
    environment.privacyPolicyURL = AboutSite::pageURL(
        AboutSite::base(details.site, details.locale, details.bundleIdentifier), QStringLiteral("/privacy.html"));
    return WelcomeView::make(environment, std::move(continueAction), parent);
}
