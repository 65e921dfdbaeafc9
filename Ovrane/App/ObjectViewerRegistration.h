#pragma once

class AppController;
struct AppServices;
class ObjectInsightsStore;
class ObjectViewerTabs;
class QObject;
class SettingsPresenter;

// Makes the content of every object viewer window of the running application: each builds its
// own catalogue state over the process's shared store context, insights, device files and
// catalogue undo (its edits are undone like any window's), with the same services as a
// catalogue window, and gets its preview, inspector and following of the catalogue from an
// App/ObjectPaneAssembly, as a catalogue window does. Viewers opened next to another one gather
// as tabs of one window.
namespace ObjectViewerRegistration {

// `insights`, `services` and `settings` outlive every window; the tabs are owned by `owner`.
ObjectViewerTabs* install(AppController& controller, ObjectInsightsStore& insights, AppServices& services,
                          SettingsPresenter& settings, QObject* owner);

} // namespace ObjectViewerRegistration
