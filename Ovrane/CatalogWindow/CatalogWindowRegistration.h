#pragma once

class AppController;

// Makes the catalogue the content of every main window of the running application, with the
// process's shared store context, insights, search index, undo stack and defaults.
namespace CatalogWindowRegistration {

void install(AppController& controller);
// Once the first window is open: one more main window for each window the last run left open.
void restoreOtherWindows(AppController& controller);

} // namespace CatalogWindowRegistration
