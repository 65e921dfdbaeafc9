#pragma once

#include "App/ExternalRequest.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AppActions;
class AppearanceController;
class CommandRouter;
class LaunchEnvironment;
class QuitSignals;
class ReviewPrompt;
class WindowManager;

// The running application: it owns the windows, the menu commands, the review prompt and the
// appearance, takes requests from outside the windows (files to import, objects to open) and
// ends the process with every pending change saved.
//
// Files opened from outside go into pendingExternalURLs and OvraneExternalImportRequested is
// posted; an object to open goes into pendingOpenObjectIdentifier and OvraneOpenObject is
// posted. The catalogue window drains both when it starts and when the notifications come.
class QMainWindow;

class AppController : public QObject {
    Q_OBJECT
public:
    explicit AppController(LaunchEnvironment& environment, QObject* parent = nullptr);
    ~AppController() override;

    // The running controller (null before one exists).
    static AppController* instance();

    LaunchEnvironment& environment() const { return m_environment; }
    WindowManager& windows() const { return *m_windows; }
    CommandRouter& router() const { return *m_router; }
    AppActions& actions() const { return *m_actions; }
    ReviewPrompt& reviewPrompt() const { return *m_reviewPrompt; }
    AppearanceController& appearance() const { return *m_appearance; }

    // Opens the first main window, then handles what the command line asked.
    void start(const ExternalRequest& initialRequest = {});

    const QList<QUrl>& pendingExternalURLs() const { return m_pendingExternalURLs; }
    QList<QUrl> takePendingExternalURLs();
    const std::optional<QString>& pendingOpenObjectIdentifier() const { return m_pendingOpenObjectIdentifier; }
    std::optional<QString> takePendingOpenObjectIdentifier();

    // Files opened with the application: queued, a main window made available, announced.
    void openURLs(const QList<QUrl>& urls);
    // The one road by which anything outside a window asks to open an object.
    void postOpenObject(const QString& searchIdentifier);
    // A request of another start (or of the command line): files, objects, or when it asks
    // for nothing, the main window brought forward.
    void handle(const ExternalRequest& request);
    // The one road by which anything outside a window asks for a place: brings the main window
    // forward and, when a place (IntentNames::Place) is given, asks for it with placeRequested
    // once the window has taken its place on screen. False for an unknown place.
    bool showPlace(const QString& place, const QString& searchText = {});

    enum class SaveOutcome { nothingToSave, saved, failed };
    // Saves the catalogue's pending changes; the error text of a failure goes to `error`.
    SaveOutcome savePendingChanges(QString* error = nullptr);
    // Quits with pending changes saved. A failing save is logged and the user is asked whether
    // to quit anyway; answering no keeps the application running.
    void requestQuit();
    bool isQuitting() const { return m_quitting; }
    // Asks whether to quit although the save failed (a dialog by default; tests answer).
    void setQuitAnywayQuestion(std::function<bool(const QString& error)> question) { m_quitAnyway = std::move(question); }
    // SIGTERM and SIGINT quit through requestQuit (through `caught` when given: a signal
    // caught before the controller existed then still counts).
    void installQuitSignals(QuitSignals* caught = nullptr);
    // Starts the relaunch script and quits (after a change of the store or its mode).
    void relaunch();

signals:
    // A place of a main window asked for from outside (the desktop entry's actions, the command
    // line's `window`, the desktop search's launch): the search field (with words to search
    // for, when given), the folder import panel or the missing files (IntentNames::Place). The
    // window's own assembly answers.
    void placeRequested(QMainWindow* window, const QString& place, const QString& searchText);

private:
    void startCatalogMirror();
    LaunchEnvironment& m_environment;
    std::unique_ptr<WindowManager> m_windows;
    CommandRouter* m_router = nullptr;
    AppActions* m_actions = nullptr;
    ReviewPrompt* m_reviewPrompt = nullptr;
    AppearanceController* m_appearance = nullptr;
    QuitSignals* m_quitSignals = nullptr;
    QList<QUrl> m_pendingExternalURLs;
    std::optional<QString> m_pendingOpenObjectIdentifier;
    std::function<bool(const QString&)> m_quitAnyway;
    bool m_quitting = false;
};
