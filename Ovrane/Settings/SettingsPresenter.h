#pragma once

#include "Settings/DatabaseSettingsState.h"
#include "Settings/SettingsPane.h"
#include "Settings/SettingsWindow.h"

#include <QObject>
#include <QPointer>
#include <QString>

class BackupCoordinator;
class DatabasePane;
class DeviceFileStore;
class ModelContext;
class UserDefaults;

// Makes the settings window's content for the window manager and opens the window at a given
// pane (the menu item opens it on the pane last shown; the cloud banner, the inspector's
// printing button and the backup notice open it on theirs). Each pane's state is made with
// the pane, over what the environment hands in; the panes' own actions call what answers them
// (the slicer chooser, the announcer, the file manager, the search index) or, for what the
// application's windows answer (opening this window, the manual, a relaunch), go out as the
// presenter's requests, which the application connects. The pane on screen loads again when
// the catalogue changes under it: a restore, an import, another computer's changes, and any
// save of the shared context that makes or deletes objects, tags or libraries, or changes an
// object's tags or libraries (a tag typed in an inspector).
class SettingsPresenter : public QObject {
    Q_OBJECT
public:
    struct Environment {
        ModelContext* context = nullptr;
        UserDefaults* defaults = nullptr;
        BackupCoordinator* backups = nullptr;
        DeviceFileStore* deviceFiles = nullptr;
        // The store the database pane tells about, measures and may set aside.
        DatabaseSettingsState::StoreCondition store;
        QString examplesFolder;
    };

    explicit SettingsPresenter(Environment environment, QObject* parent = nullptr);

    // The settings window's content, for the window manager's factory.
    QWidget* makeContent(QWidget* window);

    // Opens the settings window (or brings it back) on that pane.
    void showSettings(SettingsPane pane);
    // The content of the open settings window; null when none.
    SettingsWindow* content() const { return m_content; }
    // The window's pane content for the factory (the window manager calls it).
    SettingsWindow::Pane makePane(SettingsPane pane, QWidget* parent);

signals:
    // The database pane was made: the cloud folder's sync rows and diagnostic connect here.
    void databasePaneMade(DatabasePane* pane);
    // The settings window is to open (or come back), before it shows its pane; its content
    // comes from makeContent.
    void windowRequested();
    // "Livret…" of the general pane.
    void livretRequested();
    // The database pane's relaunch, once the store was set aside.
    void relaunchRequested();

private:
    Environment m_environment;
    QPointer<SettingsWindow> m_content;
};
