/*
 * Wires windows, menu commands and services together, then takes in outside requests and leads the
 * application to its end. A request is stored first, a main window is brought forward next and a
 * notification is posted last, so the data can be found both by a window that starts late and by
 * one already listening. Quitting goes through requestQuit, which saves before it sets m_quitting;
 * the aboutToQuit handler saves when the application ends without it. The environment is held by
 * reference and must outlive the controller.
 */
#include "App/AppController.h"

#include "App/AppActions.h"
#include "Settings/AppAppearance.h"
#include "App/AppRelaunch.h"
#include "App/LaunchEnvironment.h"
#include "App/QuitSignals.h"
#include "App/WindowManager.h"
#include "Catalog/CatalogNotificationBridge.h"
#include "Defaults/UserDefaults.h"
#include "Intents/IntentNames.h"
#include "Logging/Log.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Resources/AppResources.h"
#include "Shared/CatalogUndo.h"
#include "Shared/CommandRouter.h"
#include "Shared/NotificationHub.h"
#include "Shared/ReviewPrompt.h"
#include "Session/SystemEvents.h"
#include "Sync/CatalogMirror.h"
#include "Sync/CloudSyncMonitor.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// Does not own the controller. It is set at the start of the constructor, so code called from
// there can already reach an instance that is still being built.
AppController* runningController = nullptr;

} // namespace

AppController::AppController(LaunchEnvironment& environment, QObject* parent)
    : QObject(parent)
    , m_environment(environment)
    , m_windows(std::make_unique<WindowManager>())
{
    runningController = this;
    // The router and the actions must exist before the installers and connections below, which use
    // them.
    m_router = new CommandRouter(this);
    CatalogUndo& undo = m_environment.sharedCatalogUndo();
    m_actions = new AppActions(undo, *m_router, this);
    // The clock is passed as a function, so the time is read when it is wanted, not once at
    // startup.
    m_reviewPrompt = new ReviewPrompt(UserDefaults::standard(), !m_environment.isUITesting(), [] { return QDateTime::currentDateTime(); }, this);
    m_appearance = new AppearanceController(m_environment.appDefaults(), this);

    m_windows->setMenuBarInstaller([this](QMainWindow* window) { m_actions->installMenuBar(window); });
    m_windows->setShortcutInstaller([this](QWidget* window) { m_actions->installShortcuts(window); });
    // Every main window presents granted review requests; the claim lets only one ask.
    connect(m_windows.get(), &WindowManager::mainWindowOpened, this, [this](QMainWindow* window) {
        // The window is the connection's context, so the connection ends with the window and the
        // captured pointer is not used after that.
        connect(m_reviewPrompt, &ReviewPrompt::pendingRequestChanged, window, [this, window] { m_reviewPrompt->presentAfterDelay(window); });
    });
    connect(m_actions->newWindow, &QAction::triggered, this, [this] { m_windows->openMainWindow(); });
    connect(m_actions->openMainWindow, &QAction::triggered, this, [this] { m_windows->showMainWindow(); });
    connect(m_actions->livret, &QAction::triggered, this, [this] { m_windows->openLivret(); });
    connect(m_actions->about, &QAction::triggered, this, [this] { m_windows->openAbout(); });
    connect(m_actions->settings, &QAction::triggered, this, [this] { m_windows->openSettings(); });
    connect(m_actions->quit, &QAction::triggered, this, &AppController::requestQuit);

    // The box has no parent, since requestQuit also runs after the last window has closed. Escape
    // counts as the button with the reject role, so only an explicit click on the other button
    // returns true.
    m_quitAnyway = [](const QString& error) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Ovrane"),
                        AppResources::text("Les dernières modifications du catalogue n'ont pas pu être enregistrées."), QMessageBox::NoButton);
        box.setInformativeText(error);
        QPushButton* quitButton = box.addButton(AppResources::text("Quitter quand même"), QMessageBox::DestructiveRole);
        box.addButton(AppResources::text("Ne pas quitter"), QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == quitButton;
    };

    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Closing the last window ends the application through the same road as Quit.
        app->setQuitOnLastWindowClosed(false);
        connect(app, &QGuiApplication::lastWindowClosed, this, &AppController::requestQuit);
    }
    // Runs after requestQuit too. m_quitting is then true and the save is skipped, so a save that
    // failed and that the user chose to give up is not tried again; only the mirror is stopped.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (!m_quitting) {
            // Quit by another road (the session ending): save what can be saved, say what failed.
            QString error;
            if (savePendingChanges(&error) == SaveOutcome::failed)
                OVRANE_LOG_ERROR("app") << "pending catalogue changes could not be saved at quit:" << error;
        }
        // The last saves travel to the cloud folder before the store closes.
        m_environment.stopCatalogMirror();
    });
    startCatalogMirror();
}

void AppController::startCatalogMirror()
{
    // Without a mirror there are no imports to announce and no folder to check, so neither the
    // relay nor the system events are set up.
    CatalogMirror* mirror = m_environment.sharedCatalogMirror();
    if (!mirror)
        return;
    // Other computers' changes are announced as they land (the windows show them), and each
    // import that brought changes when it ends (the windows merge the twins two computers
    // made, when it may hold some).
    CatalogNotificationBridge::relay(m_environment.sharedSyncMonitor(), NotificationHub::shared(), this);
    // Waking up or a disk mounted: the folder may have changed while nobody watched.
    auto* events = new SystemEvents(this);
    connect(events, &SystemEvents::didWake, mirror, &CatalogMirror::syncNow);
    connect(events, &SystemEvents::volumeDidMount, mirror, &CatalogMirror::syncNow);
}

AppController::~AppController()
{
    // A controller created after this one has already taken the pointer over, and it must keep it.
    if (runningController == this)
        runningController = nullptr;
    // Destroys the windows while the rest of the controller is whole. Left to the automatic order,
    // members declared after m_windows, such as the pending requests, would be gone before it.
    m_windows.reset();
}

AppController* AppController::instance()
{
    return runningController;
}

void AppController::start(const ExternalRequest& initialRequest)
{
    // A scratch directory error is only logged; the start goes on.
    if (m_environment.isUITesting()) {
        const QString scratchError = m_environment.scratchDirectoryError();
        if (!scratchError.isEmpty())
            OVRANE_LOG_ERROR("app") << "launch:" << scratchError;
    }
    // The window comes before the request, so whatever the request asks for finds one open.
    m_windows->openMainWindow();
    if (!initialRequest.isEmpty())
        handle(initialRequest);
}

// Hands the list over and empties it in one step, so when several windows drain it, each file goes
// to only one of them.
QList<QUrl> AppController::takePendingExternalURLs()
{
    return std::exchange(m_pendingExternalURLs, {});
}

std::optional<QString> AppController::takePendingOpenObjectIdentifier()
{
    return std::exchange(m_pendingOpenObjectIdentifier, std::nullopt);
}

// The queue is filled before the notification is posted, because a listener may drain it at once.
// Appending keeps files not yet taken: calls with two files and then one leave three pending.
void AppController::openURLs(const QList<QUrl>& urls)
{
    m_pendingExternalURLs.append(urls);
    m_windows->bringMainWindowToFront();
    NotificationHub::shared().postExternalImportRequested();
}

// One slot, not a queue: a newer identifier replaces one that was not taken yet. The notification
// carries the identifier as well.
void AppController::postOpenObject(const QString& searchIdentifier)
{
    m_pendingOpenObjectIdentifier = searchIdentifier;
    m_windows->bringMainWindowToFront();
    NotificationHub::shared().postOpenObject(searchIdentifier);
}

void AppController::handle(const ExternalRequest& request)
{
    if (request.isEmpty()) {
        m_windows->showMainWindow();
        return;
    }
    // One request may hold both kinds; files are announced before objects.
    if (!request.fileURLs.isEmpty())
        openURLs(request.fileURLs);
    for (const QString& identifier : request.objectIdentifiers)
        postOpenObject(identifier);
}

bool AppController::showPlace(const QString& place, const QString& searchText)
{
    namespace Place = IntentNames::Place;
    // An unknown place is refused before any window is touched. An empty one passes and just
    // brings the main window forward.
    if (!place.isEmpty() && place != QLatin1String(Place::search) && place != QLatin1String(Place::importFolder)
        && place != QLatin1String(Place::missingFiles))
        return false;
    m_windows->showMainWindow();
    if (place.isEmpty())
        return true;
    QMainWindow* window = nullptr;
    // The loop does not stop at the first match, so the last visible window of the list wins: with
    // three windows of which the first two are visible, the second is chosen.
    for (QMainWindow* candidate : m_windows->mainWindows())
        if (candidate->isVisible())
            window = candidate;
    // True says that the place is known, not that a window has shown it.
    if (!window)
        return true;
    // Once the window has taken its place on screen, the window's own assembly shows it.
    QTimer::singleShot(0, this, [this, window = QPointer<QMainWindow>(window), place, searchText] {
        // The call runs on a later pass of the event loop. The window may have been destroyed by
        // then, in which case the QPointer is null and the request is dropped.
        if (window)
            emit placeRequested(window, place, searchText);
    });
    return true;
}

// The error text is written only on failure; in the other outcomes the caller's string stays as it
// was.
AppController::SaveOutcome AppController::savePendingChanges(QString* error)
{
    ModelContext& context = m_environment.sharedModelContainer().mainContext();
    if (!context.hasChanges())
        return SaveOutcome::nothingToSave;
    auto saved = context.save();
    if (saved)
        return SaveOutcome::saved;
    if (error)
        *error = saved.error().description();
    return SaveOutcome::failed;
}

void AppController::requestQuit()
{
    // Quitting can close windows, and the last one to close leads back here through
    // lastWindowClosed.
    if (m_quitting)
        return;
    QString error;
    if (savePendingChanges(&error) == SaveOutcome::failed) {
        OVRANE_LOG_ERROR("app") << "pending catalogue changes could not be saved at quit:" << error;
        if (!m_quitAnyway(error)) {
            // Staying: give the user a window to keep working in.
            if (m_windows->windowsInOrder().isEmpty())
                m_windows->openMainWindow();
            return;
        }
    }
    // Must be set before quit(): the guard above and the aboutToQuit handler both read it.
    m_quitting = true;
    QCoreApplication::quit();
}

void AppController::installQuitSignals(QuitSignals* caught)
{
    // Only the first call counts; an object passed to a later call is neither adopted nor
    // connected.
    if (m_quitSignals)
        return;
    m_quitSignals = caught ? caught : new QuitSignals;
    // The controller takes ownership, so a given object must be on the heap and must not be
    // deleted by the caller.
    m_quitSignals->setParent(this);
    connect(m_quitSignals, &QuitSignals::quitRequested, this, [this](int signalNumber) {
        OVRANE_LOG_INFO("app") << "quitting on signal" << signalNumber;
        requestQuit();
    });
}

void AppController::relaunch()
{
    // Quitting is passed as a callback because it must happen only once the script is running.
    AppRelaunch::relaunchApplication(
        AppRelaunch::keptArguments(m_environment.isUITesting(), m_environment.uiTestingScratchDirectory()), [this] { requestQuit(); });
}
