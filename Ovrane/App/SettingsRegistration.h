#pragma once

#include "Settings/DatabaseSettingsState.h"
#include "Sync/CloudSyncMonitor.h"

#include <memory>

class AppController;
class BackupCoordinator;
class QDialog;
class QWidget;
class LaunchEnvironment;
class SettingsPresenter;

// Makes the settings window's presenter of the running application over the launch
// environment (the shared context and defaults, the backup coordinator, the device files, the
// store's condition) and answers its requests: the settings window, the manual, the relaunch.
namespace SettingsRegistration {

std::unique_ptr<SettingsPresenter> install(AppController& controller);

// The store the database pane tells about. Under UI tests its folder is the UI tests' scratch
// folder (none when it could not be made), so setting the store aside never touches the
// user's own catalogue; otherwise the data folder.
DatabaseSettingsState::StoreCondition storeCondition(LaunchEnvironment& environment, const QString& dataDirectory);

// The way back from a notice of the mirror (the catalogue joined another one): the protective
// copy taken before it, restored through the backup coordinator once the user confirms, the
// outcome told after. Says so when no such copy is found. The dialog it opened.
QDialog* offerWayBack(QWidget* parent, BackupCoordinator* coordinator, const CloudSyncMonitor::Notice& notice);

} // namespace SettingsRegistration
