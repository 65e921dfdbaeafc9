#pragma once

class AppController;
class CatalogWindowContent;
class CatalogCommandsSource;
class CatalogMenuCommands;
class CatalogToolbar;
class CatalogWindowRequests;
class Library;
class LibraryViewModel;
class Object3D;
class QMainWindow;

// How the catalogue window's commands meet the application: once per run, the catalogue menus
// in every window's bar; once per catalogue window, its command surface published through the
// router and its toolbar.
namespace CatalogCommandsWiring {

// Call once, after the controller is made and before its first window opens.
void installApplication(AppController& controller);
// The application's menus (null before installApplication).
CatalogMenuCommands* menus();

struct WindowCommands {
    CatalogCommandsSource* source = nullptr;      // published under the catalogue commands key
    CatalogToolbar* toolbar = nullptr;            // added to the window
};

// attachToWindow for a catalogue window whose state is built: `requests` carries what the
// application answers already (import panels, sheets, file actions); the window's inspector and
// sidebar are connected here (their visibility pushed back), and the grid's object context
// menu is filled from the state and the same requests.
WindowCommands attachToCatalogWindow(CatalogWindowContent& content, CatalogWindowRequests& requests);

// For a window with its state and its requests (owned by the window, living as long as it).
// Opening an object in a viewer window of its own is connected and offered here: one viewer per
// object, in a window no other viewer joins. Everything made is owned by the window; a change
// of what the requests push (a column shown, the slicer's name) reaches the menus.
WindowCommands attachToWindow(QMainWindow& window, LibraryViewModel& state, CatalogWindowRequests& requests);

} // namespace CatalogCommandsWiring
