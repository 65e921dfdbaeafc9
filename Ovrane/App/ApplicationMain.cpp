#include "App/ApplicationMain.h"

#include "App/AppController.h"
#include "App/AppRelaunch.h"
#include "App/AppServices.h"
#include "App/CatalogueProbe.h"
#include "App/BuildInfo.h"
#include "App/CatalogCommandsWiring.h"
#include "App/CatalogWindowRegistration.h"
#include "App/IntentWiring.h"
#include "App/LaunchEnvironment.h"
#include "App/LaunchOptions.h"
#include "App/LaunchProbe.h"
#include "App/ObjectViewerRegistration.h"
#include "App/QuitSignals.h"
#include "App/SettingsRegistration.h"
#include "App/SingleInstance.h"
#include "App/WindowManager.h"
#include "Backup/BackupActor.h"
#include "Backup/BackupCoordinator.h"
#include "Catalog/LibraryViewModel.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "Concurrency/WorkPools.h"
#include "FileAccess/DeviceFileAccess.h"
#include "Insights/ObjectInsightsStore.h"
#include "Logging/Log.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Preferences/UITestingDetection.h"
#include "Resources/AppResources.h"
#include "Search/SearchIndexManager.h"
#include "Search/ShortcutParameters.h"
#include "Settings/SettingsPresenter.h"
#include "Store/StoreProblem.h"
#include "Store/Library.h"

#include "Resources/Translation.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMainWindow>
#include <QMessageBox>
#include <QThreadPool>

#include <csignal>
#include <cstdio>

#include <pthread.h>

namespace ApplicationMain {

namespace {

// How long a relaunched process waits for the old one to let go of the store.
constexpr std::chrono::milliseconds relaunchLockWait{5000};

// Says on standard error what a start that ends at once has to say.
void say(const QString& message)
{
    std::fprintf(stderr, "ovrane: %s\n", message.toLocal8Bit().constData());
}

// Says why the program ends at once without having reached an instance: on standard error, and
// in a dialog unless the start is automated (UI tests cannot answer one), as nothing else will
// tell a start from the desktop.
void tell(const QString& message)
{
    say(message);
    if (!UITestingDetection::isRunningUITests())
        QMessageBox::warning(nullptr, QStringLiteral("Ovrane"), message);
}

// Ends the background work of the run while everything it uses still exists: what is queued
// never starts, what runs finishes (its replies to the GUI thread delivered, so none waits for
// a thread that no longer turns). The application object waits for the same pool only after it
// has let go of much that this work uses.
void finishBackgroundWork()
{
    // Long reads whose value nobody will take stop between their steps.
    WorkPools::beginQuitting();
    QThreadPool* pool = &WorkPools::general();
    do {
        pool->clear();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } while (!pool->waitForDone(20));
    QCoreApplication::sendPostedEvents();
}

// The backup thread, told to stop as the run ends, winds down while the windows and services
// go, and is waited for before the application object ends the pools its copy may use.
class BackupWindDown {
public:
    BackupWindDown() = default;
    BackupWindDown(const BackupWindDown&) = delete;
    BackupWindDown& operator=(const BackupWindDown&) = delete;
    ~BackupWindDown()
    {
        if (m_backups)
            m_backups->actor().stop();
    }
    void begin(BackupCoordinator* backups)
    {
        m_backups = backups;
        if (m_backups)
            m_backups->actor().beginStopping();
    }

private:
    BackupCoordinator* m_backups = nullptr;
};

// Ends the run's work in the order it depends on: the pools' work, then the backup thread is
// told to stop (a copy being written is cancelled and leaves nothing unless its manifest is on
// disk); it is waited for while the application object and the pools the copy uses still
// exist, as a copy still running as they went would use a pool being taken apart.
void finishRun(LaunchEnvironment& environment, BackupWindDown& backups)
{
    finishBackgroundWork();
    backups.begin(environment.sharedBackupCoordinator());
}

} // namespace

int run(int argc, char** argv)
{
    // Help, version and mistyped options are answered before anything needs a display.
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given.append(QString::fromLocal8Bit(argv[i]));
    const LaunchOptions options = LaunchOptions::parse(given);
    switch (options.action) {
    case LaunchOptions::Action::help:
        std::fputs(LaunchOptions::helpText().toUtf8().constData(), stdout);
        return 0;
    case LaunchOptions::Action::version:
        std::fputs(LaunchOptions::versionText().toUtf8().constData(), stdout);
        return 0;
    case LaunchOptions::Action::usageError:
        std::fputs(options.errorText().toUtf8().constData(), stderr);
        return 2;
    case LaunchOptions::Action::run:
        break;
    }

    // Until the quit signals are turned into a quit, SIGTERM and SIGINT wait (held, not lost):
    // a quit asked for while the program starts ends it in order too.
    sigset_t quitSignalSet;
    sigemptyset(&quitSignalSet);
    sigaddset(&quitSignalSet, SIGTERM);
    sigaddset(&quitSignalSet, SIGINT);
    pthread_sigmask(SIG_BLOCK, &quitSignalSet, nullptr);

    QApplication app(argc, argv);
    BackupWindDown backupWindDown;
    QCoreApplication::setApplicationName(QStringLiteral("Ovrane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OVRANE_VERSION_TEXT));
    QGuiApplication::setDesktopFileName(QStringLiteral("ovrane"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Ovrane/icons/ovrane.svg")));
    // The interface speaks French whatever the session's language: Qt's own dialogs and key
    // names too.
    Translation::installQtTranslations(QLocale(QLocale::French, QLocale::France));

    // From here on SIGTERM and SIGINT end the program through its ordinary road.
    auto quitSignals = std::make_unique<QuitSignals>();
    pthread_sigmask(SIG_UNBLOCK, &quitSignalSet, nullptr);

    const QStringList arguments = app.arguments().mid(1);
    const ExternalRequest::FromArguments parsedArguments = ExternalRequest::parseArguments(arguments, QDir::currentPath());
    const ExternalRequest& request = parsedArguments.request;
    // What cannot be handed over whole is named, never changed into something else.
    for (const QString& refused : parsedArguments.refused)
        std::fprintf(stderr, "ovrane: %s\n",
                     AppResources::text("argument ignoré, ni fichier ni adresse d'objet : %1").arg(refused).toLocal8Bit().constData());
    const bool relaunched = arguments.contains(QLatin1String(AppRelaunch::relaunchArgument));

    // The lock lives beside the store: one process per store, whatever its runtime folder.
    const bool uiTests = UITestingDetection::isRunningUITests();
    SingleInstance instance(SingleInstance::defaultName(uiTests), SingleInstance::defaultDirectory(), nullptr,
                            SingleInstance::defaultLockPath(uiTests));
    switch (instance.claim(request, relaunched ? relaunchLockWait : std::chrono::milliseconds(0))) {
    case SingleInstance::Outcome::primary:
        break;
    case SingleInstance::Outcome::forwarded:
        // The running instance took the request: this start ends at once with its code, and
        // waits for nobody. An address of an object the catalogue does not hold is said here
        // and a failure; the running window says it too, in its own alert.
        for (const QString& identifier : instance.unknownObjects())
            say(AppResources::text("Cet objet est introuvable dans le catalogue Ovrane.") + QStringLiteral(" (") + identifier + QLatin1Char(')'));
        return instance.unknownObjects().isEmpty() ? 0 : 1;
    case SingleInstance::Outcome::unreachable:
        tell(AppResources::text("Ovrane est déjà ouvert mais ne répond pas."));
        return 1;
    case SingleInstance::Outcome::withoutLock: {
        // The catalogue opens in memory and its window says why; a start without one says it here.
        const bool full = instance.lockProblem() == SingleInstance::LockProblem::diskFull;
        LaunchEnvironment::setDataFolderProblem({full ? StoreProblem::Kind::diskFull : StoreProblem::Kind::notWritable});
        const QString said =
            full ? AppResources::text("Le disque du dossier de données est plein : le catalogue s'ouvre sans rien enregistrer. "
                                      "Libérez de l'espace disque, puis relancez Ovrane.")
            : instance.lockProblem() == SingleInstance::LockProblem::readOnly
                ? AppResources::text("Le dossier de données est en lecture seule : le catalogue s'ouvre sans rien enregistrer.")
                : AppResources::text("Le dossier de données ne peut pas être écrit : le catalogue s'ouvre sans rien enregistrer.");
        std::fprintf(stderr, "ovrane: %s\n", said.toLocal8Bit().constData());
        break;
    }
    case SingleInstance::Outcome::stillRunning:
        tell(AppResources::text("Ovrane n'a pas pu redémarrer : l'instance précédente est toujours ouverte. Quittez-la, puis ouvrez Ovrane à nouveau."));
        return 1;
    }

    // The backup engine of this run, over the catalogue's container; the launch environment
    // makes none under UI tests or with the store in memory. Owned by the application object.
    LaunchEnvironment::setBackupCoordinatorFactory([&app](ModelContainer& container) {
        return new BackupCoordinator(container, nullptr, QCoreApplication::applicationVersion(), &app);
    });
    // The launch order: UI-testing mode, then the store (through the backup coordinator).
    LaunchEnvironment& environment = LaunchEnvironment::shared();
    if (environment.isUITesting())
        OVRANE_LOG_INFO("app") << "running under UI tests";
    environment.sharedBackupCoordinator();
    environment.sharedModelContainer();
    // The desktop search index: our own file, or the in-memory one under UI tests. Its changes
    // refresh the object names the command line completes.
    SearchIndexManager::configure({environment.isUITesting(), &environment.testSearchIndex(),
                                   SearchIndexManager::defaultIndexPath(),
                                   [] { ShortcutParameters::refresh(SearchIndexManager::defaultIndexPath()); }});

    // The windows' services, for the whole run.
    AppServices services(environment);
    AppController controller(environment);
    // One insight per object for the run, shared by the catalogue and viewer windows.
    auto* insights = new ObjectInsightsStore(environment.sharedDeviceFileAccess(), &app);
    // The catalogue menus in every window's bar.
    CatalogCommandsWiring::installApplication(controller);
    // The settings window, opened by the menu or at a pane by the windows' buttons.
    const std::unique_ptr<SettingsPresenter> settings = SettingsRegistration::install(controller);
    CatalogWindowRegistration::install(controller, *insights, services, *settings);
    QObject::connect(&instance, &SingleInstance::requestReceived, &controller, &AppController::handle);
    // A quitting process takes no more requests: a start meanwhile waits for it to end.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance, &SingleInstance::beginQuitting);
    controller.installQuitSignals(quitSignals.release());
    ObjectViewerRegistration::install(controller, *insights, services, *settings, &app);
    IntentWiring::install(controller, instance, &app);
    if (options.background) {
        // Started for the command line or the desktop: a window only when something asks for one.
        if (!request.isEmpty())
            controller.handle(request);
        const int code = app.exec();
        finishRun(environment, backupWindDown);
        return code;
    }
    controller.start(request);
    CatalogWindowRegistration::restoreOtherWindows(controller);
    if (CatalogueProbe::isRequested()) {
        const QList<QMainWindow*> windows = controller.windows().mainWindows();
        if (auto* content = windows.isEmpty() ? nullptr : qobject_cast<CatalogWindowContent*>(windows.first()->centralWidget()))
            CatalogueProbe::watch(content);
    }
    if (LaunchProbe::isRequested()) {
        const QList<QMainWindow*> windows = controller.windows().mainWindows();
        if (!windows.isEmpty()) {
            // A catalogue window is ready once its catalogue is shown.
            QPointer<CatalogWindowContent> content = qobject_cast<CatalogWindowContent*>(windows.first()->centralWidget());
            LaunchProbe::reportWhenShown(windows.first(), [content] {
                return !content || content->page() != CatalogWindowContent::Page::loading;
            });
        }
    }
    const int code = app.exec();
    finishRun(environment, backupWindDown);
    return code;
}

} // namespace ApplicationMain
