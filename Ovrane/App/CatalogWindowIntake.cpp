#include "App/CatalogWindowIntake.h"

#include "App/AboutWindow.h"
#include "App/AppController.h"
#include "App/LaunchEnvironment.h"
#include "App/WindowManager.h"
#include "Backup/BackupCoordinator.h"
#include "Catalog/LibraryViewModel.h"
#include "CatalogWindow/CatalogWindowHooks.h"
#include "Intake/FileIntake.h"
#include "Intake/ImportRuns.h"
#include "Intake/SidebarLibraryActions.h"
#include "Intake/ViewModelLibraryOperations.h"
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
    m_intake->setPendingSource([app] { return app->takePendingExternalURLs(); },
                               [app] { return !app->pendingExternalURLs().isEmpty(); });
    m_intake->installDropTarget(window);
    connect(&NotificationHub::shared(), &NotificationHub::externalImportRequested, m_intake,
            &FileIntake::drainPendingExternalURLs);
}

CatalogWindowIntake::~CatalogWindowIntake() = default;

CatalogWindowIntake* CatalogWindowIntake::installHooks(CatalogWindowHooks& hooks, QMainWindow* window,
                                                       AppController& controller)
{
    auto* intake = new CatalogWindowIntake(window, controller);
    QPointer<CatalogWindowIntake> guarded(intake);
    // The state's operations are made once, with the state (which owns them).
    auto attach = [guarded](LibraryViewModel& viewModel) -> CatalogWindowIntake* {
        if (guarded && !guarded->hasState())
            guarded->attachState(viewModel, *new ViewModelLibraryOperations(viewModel));
        return guarded;
    };
    hooks.importFolder = [attach](LibraryViewModel& viewModel) {
        if (auto* self = attach(viewModel))
            self->intake().presentFolderImporter();
    };
    hooks.importFiles = [attach](LibraryViewModel& viewModel) {
        if (auto* self = attach(viewModel))
            self->intake().presentFileImporter();
    };
    hooks.libraryContextMenu = [attach, window](QMenu& menu, Library& library, LibraryViewModel& viewModel) {
        if (auto* self = attach(viewModel))
            if (SidebarLibraryActions* actions = self->sidebarActions(window))
                actions->fillContextMenu(menu, &library);
    };
    // The confirmation follows the state's pending list by itself once the state is attached.
    hooks.presentRemovalConfirmation = [attach](QWidget*, LibraryViewModel& viewModel) { attach(viewModel); };
    // Without a state yet, the welcome has no first-library page.
    hooks.makeWelcome = [attach, guarded](LibraryViewModel* viewModel, std::function<void()> continueAction,
                                          QWidget* parent) -> QWidget* {
        CatalogWindowIntake* self = viewModel ? attach(*viewModel) : guarded.data();
        return self ? self->makeWelcome(std::move(continueAction), parent) : nullptr;
    };
    hooks.drainPendingExternalURLs = [attach](LibraryViewModel& viewModel) {
        if (auto* self = attach(viewModel))
            self->intake().drainPendingExternalURLs();
    };
    return intake;
}

CatalogWindowIntake* CatalogWindowIntake::of(QWidget* window)
{
    return window ? window->findChild<CatalogWindowIntake*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void CatalogWindowIntake::attachState(LibraryViewModel& viewModel, LibraryOperations& operations)
{
    if (m_viewModel)
        return;
    m_viewModel = &viewModel;
    m_operations = &operations;
    m_runs = new ImportRuns(operations, this);
    m_sheets = new ContentSheets(m_window, viewModel, operations, m_backups);
    m_intake->setCatalogueState(&viewModel, &operations, m_sheets, m_runs);
    // The end of the window's first appearance: what waits is imported now.
    m_intake->drainPendingExternalURLs();
}

SidebarLibraryActions* CatalogWindowIntake::sidebarActions(QWidget* sidebar)
{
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
    if (BackupCoordinator* coordinator = m_controller.environment().sharedBackupCoordinator())
        environment.destination = &coordinator->destination();
    AppController* app = &m_controller;
    environment.openLivret = [app] { app->windows().openLivret(); };
    const AboutWindow::Details details = AboutWindow::currentDetails();
    environment.privacyPolicyURL = AboutSite::pageURL(
        AboutSite::base(details.site, details.locale, details.bundleIdentifier), QStringLiteral("/privacy.html"));
    return WelcomeView::make(environment, std::move(continueAction), parent);
}
