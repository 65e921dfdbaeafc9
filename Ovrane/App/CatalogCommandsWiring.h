#pragma once

#include "Commands/CatalogCommandHooks.h"
#include "Commands/DuplicateMerger.h"

class AppController;
class CatalogWindowContent;
struct CatalogWindowHooks;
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

// The catalogue edits of a window's state that the commands, the context menu and drops call.
struct CatalogueEdits {
    std::function<void(LibraryViewModel&, const QList<Object3D*>&, Library*)> addObjects;
    std::function<void(LibraryViewModel&, const QList<Object3D*>&, Library*)> removeObjects;
    std::function<void(LibraryViewModel&, int, const QList<Object3D*>&)> setRating;
    std::function<void(LibraryViewModel&, bool, const QList<Object3D*>&)> setFavorite;
};

// Call once, after the controller is made and before its first window opens. The merge
// operations come from the catalogue state (its duplicate plan and merge); without them a
// remote change only reloads. Without an edit, its commands are not offered.
void installApplication(AppController& controller, DuplicateMerger::Operations mergeOperations = {},
                        CatalogueEdits edits = {});
// The application's merger and menus (null before installApplication).
DuplicateMerger* merger();
CatalogMenuCommands* menus();

// The edits installApplication was given (tests set them alone).
void setCatalogueEdits(CatalogueEdits edits);

// The hooks completed with what needs only the state and the application: revealing a file,
// the common libraries, opening an object in its own viewer window, the catalogue edits.
CatalogCommandHooks completed(CatalogCommandHooks hooks, LibraryViewModel& state);

struct WindowCommands {
    CatalogCommandHooks hooks;                     // the window's hooks completed with the defaults
    CatalogCommandsSource* source = nullptr;      // published under the catalogue commands key
    CatalogNotificationBridge* bridge = nullptr;
    CatalogToolbar* toolbar = nullptr;            // added to the window
};

// What the catalogue window takes from the commands: its objects' context menu, the drag
// payload and library-row drops, and the attachment of its commands once its state is built.
void plugInto(CatalogWindowHooks& windowHooks);
// attachToWindow for a catalogue window whose state is built, with its inspector column.
WindowCommands attachToCatalogWindow(CatalogWindowContent& content);
// What the application adds to each catalogue window's command hooks (import panels, sheets,
// file actions) before they are completed with the defaults.
void setWindowHooksProvider(std::function<void(CatalogWindowContent&, CatalogCommandHooks&)> provider);

// For a catalogue window with its state and hooks (the window's panels, sheets, inspector and
// viewer opening, the catalogue edits and the file actions). Everything made is owned by the
// window. The window calls `source->notifyChanged()` when its own view state that the commands
// read changes (the inspector's visibility); the state's changes are followed already.
WindowCommands attachToWindow(QMainWindow& window, LibraryViewModel& state, CatalogCommandHooks hooks);

} // namespace CatalogCommandsWiring
