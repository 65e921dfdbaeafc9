#pragma once

#include "Commands/CatalogCommandHooks.h"
#include "Commands/DuplicateMerger.h"

class AppController;
class CatalogWindowContent;
class CatalogCommandsSource;
class CatalogMenuCommands;
class CatalogNotificationBridge;
class CatalogToolbar;
class Library;
class LibraryViewModel;
class Object3D;
class QMainWindow;

// How the catalogue window's commands meet the application: once per run, the catalogue menus
// in every window's bar and the one duplicate merger; once per catalogue window, its command
// surface published through the router, its notification bridge and its toolbar.
namespace CatalogCommandsWiring {

// Call once, after the controller is made and before its first window opens. The merge
// operations come from the catalogue state (its duplicate plan and merge); without them a
// remote change only reloads.
void installApplication(AppController& controller, DuplicateMerger::Operations mergeOperations = {});
// The application's merger and menus (null before installApplication).
DuplicateMerger* merger();
CatalogMenuCommands* menus();

// The hooks completed with what needs only the state and the application: revealing a file,
// the common libraries, opening an object in its own viewer window, and the state's own edits
// (membership, rating, favourite).
CatalogCommandHooks completed(CatalogCommandHooks hooks, LibraryViewModel& state);

struct WindowCommands {
    CatalogCommandHooks hooks;                     // the window's hooks completed with the defaults
    CatalogCommandsSource* source = nullptr;      // published under the catalogue commands key
    CatalogNotificationBridge* bridge = nullptr;
    CatalogToolbar* toolbar = nullptr;            // added to the window
};

// attachToWindow for a catalogue window whose state is built: `hooks` are what the application
// adds (import panels, sheets, file actions), completed with the window's inspector and sidebar
// visibility and the defaults; the grid's object context menu is filled from the commands.
WindowCommands attachToCatalogWindow(CatalogWindowContent& content, CatalogCommandHooks hooks = {});

// For a catalogue window with its state and hooks (the window's panels, sheets, inspector and
// viewer opening, the catalogue edits and the file actions). Everything made is owned by the
// window. The window calls `source->notifyChanged()` when its own view state that the commands
// read changes (the inspector's visibility); the state's changes are followed already.
WindowCommands attachToWindow(QMainWindow& window, LibraryViewModel& state, CatalogCommandHooks hooks);

} // namespace CatalogCommandsWiring
