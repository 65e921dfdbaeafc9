#pragma once

#include "Settings/DatabaseSettingsState.h"

#include <memory>

class AppController;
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

} // namespace SettingsRegistration
