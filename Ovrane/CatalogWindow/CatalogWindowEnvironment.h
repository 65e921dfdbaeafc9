#pragma once

#include "Defaults/StoredSetting.h"
#include "Catalog/LibraryViewModel.h"
#include "Store/StoreProblem.h"

#include <QString>

#include <functional>
#include <optional>

class BackupCoordinator;
class CatalogUndo;
class CatalogWindowParts;
class ModelContext;
class ObjectInsightsStore;
class UserDefaults;

// What a catalogue window is built from: the shared store context and insights, the services
// of its catalogue state, the application's defaults (welcome flag, scene storage), the shared
// undo stack, the store's state for the banner, and what the application hands over; what
// the window asks of the application goes out through the content's signals.
struct CatalogWindowEnvironment {
    static constexpr const char* hasSeenWelcomeKey = StoredSettings::hasSeenWelcome.key;

    ModelContext* modelContext = nullptr;          // required
    ObjectInsightsStore* insights = nullptr;       // required
    LibraryViewModel::Services services;           // searchIndex and deviceFiles required
    UserDefaults* defaults = nullptr;              // required
    CatalogUndo* undo = nullptr;                   // none: no undo tracking
    BackupCoordinator* backups = nullptr;          // none: no automatic backups
    bool isUITesting = false;                      // no store banner under UI tests
    bool isStoreDegraded = false;                  // the cloud store fell back at launch
    bool isStoreInMemory = false;                  // ...to memory
    StoreProblem storeProblem;                     // why, when the store file itself is in question
    // Seeds the example library on the first launch (given the new state).
    std::function<void(LibraryViewModel&)> seedExampleLibrary;
    // Takes the object an outside request asked to open before the window existed.
    std::function<std::optional<QString>()> takePendingOpenObjectIdentifier;
    // Whether the application is quitting (a window closed then keeps its scene).
    std::function<bool()> isQuitting;
    // The preview, inspector and welcome of higher floors (none: the plain stand-ins); outlives
    // the window's content.
    CatalogWindowParts* parts = nullptr;
    // The empty catalogue offers its two import buttons (the content's import signals).
    bool offersImport = false;
    // The catalogue's objects are fetched off the GUI thread: the progress page stays until
    // they are in (false: fetched when the state is built, as tests that build it at once need).
    bool loadsObjectsInBackground = false;
};
