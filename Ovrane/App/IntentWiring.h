#pragma once

#include <QString>

class AppController;
class QObject;
class SingleInstance;

// How the world outside the windows reaches the running application: the command line's
// intents on the instance socket, and on the session bus (not under UI tests) the desktop's
// search providers and the application's own D-Bus object with the desktop entry's actions.
// The desktop entry's places: the search field, the folder import panel and the missing files
// of the main window, brought forward first (AppController::showPlace).
namespace IntentWiring {

void install(AppController& controller, SingleInstance& instance, QObject* owner);

} // namespace IntentWiring
