#pragma once

class AppController;
struct AppServices;
class ObjectInsightsStore;
class QObject;
class SettingsPresenter;

// Makes the content of every object viewer window of the running application: each builds its
// own catalogue state over the process's shared store context, insights, device files and undo
// stack, with the same services as a catalogue window: its state gets the same background
// work's assistants, its inspector the same requests answered (App/InspectorWiring). Viewers opened next to another one
// gather as tabs of one window (ObjectViewerTabs, owned by `owner`).
namespace ObjectViewerRegistration {

// `insights`: the run's one insight store, shared with the catalogue windows; `services` and
// `settings` outlive every window.
void install(AppController& controller, ObjectInsightsStore& insights, AppServices& services,
             SettingsPresenter& settings, QObject* owner);

} // namespace ObjectViewerRegistration
