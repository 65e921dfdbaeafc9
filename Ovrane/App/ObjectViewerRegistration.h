#pragma once

class AppController;
struct AppServices;
class ObjectInsightsStore;
class ObjectViewerTabs;
class QObject;

// Makes the object viewer the content of every viewer window of the running application: each
// builds its own catalogue state over the process's shared store context, insights, device
// files and catalogue undo (its edits are undone like any window's), and viewers opened next
// to another one gather as tabs of one window.
namespace ObjectViewerRegistration {

// `insights` and `services` outlive every window; the tabs are owned by `owner`.
ObjectViewerTabs* install(AppController& controller, ObjectInsightsStore& insights, AppServices& services,
                          QObject* owner);

} // namespace ObjectViewerRegistration
