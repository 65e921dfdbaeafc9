#pragma once

class AppController;
struct AppServices;
class ObjectInsightsStore;
class SettingsPresenter;

// Makes the catalogue the content of every main window of the running application, with the
// process's shared store context, insights, search index, undo stack and defaults; each window
// gets its CatalogWindowAssembly, which connects the window to the application.
namespace CatalogWindowRegistration {

// `insights`: the run's one insight store, shared with the object viewer windows; `services`
// outlive every window; `settings` opens the settings window at the pane a window's button
// leads to.
void install(AppController& controller, ObjectInsightsStore& insights, AppServices& services,
             SettingsPresenter& settings);
// Once the first window is open: one more main window for each window the last run left open.
void restoreOtherWindows(AppController& controller);

} // namespace CatalogWindowRegistration
