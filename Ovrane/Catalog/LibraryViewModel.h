#pragma once

#include "Catalog/CatalogBackgroundWork.h"
#include "Catalog/CatalogEdits.h"
#include "Catalog/CatalogImports.h"
#include "Catalog/CatalogSelection.h"
#include "Catalog/CatalogSnapshot.h"
#include "Catalog/CatalogStatus.h"
#include "Catalog/CatalogWorkHooks.h"
#include "Catalog/PrintSetup.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class CatalogUndo;
class CloudStorageService;
class DeviceFileStore;
class ModelContext;
class ObjectInsightsStore;
class SearchIndexing;
class ThumbnailRendering;
class UserDefaults;

// The catalogue state of one window (the catalogue window or an object viewer), as the parts
// it owns and hands out, each with one responsibility:
// - `snapshot()`: the catalogue as loaded and the lists derived from it (scope, search,
//   format filter, sort, counts), reloads and saves;
// - `selection()`: the selected objects, the focused one and the range anchor;
// - `edits()`: the edits with undo;
// - `imports()`: imports, exports, merges, relinking and conversions;
// - `background()`: availability probes, thumbnails, deferred saves, reindexing, prefetch,
//   classification and descriptions;
// - `status()`: the error, the notice and the questions the window puts to its user;
// - `printSetup()`: the printer profiles and spools views show print settings from.
// It also holds the work hooks the parts call, and runs the start-up shared by every window.
//
// Headless (Qt Core and the store only) and confined to the main thread.
class LibraryViewModel : public QObject {
    Q_OBJECT

public:
    // What the launch environment gives every window's state.
    struct Services {
        SearchIndexing* searchIndex = nullptr;     // required
        ThumbnailRendering* thumbnails = nullptr;  // required by the thumbnail job
        DeviceFileStore* deviceFiles = nullptr;    // required
        CatalogUndo* undoManager = nullptr;        // the shared catalogue undo; none: no undo
        UserDefaults* defaults = nullptr;          // the application's defaults; required by imports
        // The cloud folder: taking an object out of it, finding a file again in it; none: no
        // cloud folder (both do nothing).
        CloudStorageService* cloudStorage = nullptr;
    };

    LibraryViewModel(ModelContext& modelContext, ObjectInsightsStore& insights, const Services& services,
                     QObject* parent = nullptr);
    ~LibraryViewModel() override;

    CatalogStatus& status() { return m_status; }
    const CatalogStatus& status() const { return m_status; }
    CatalogSnapshot& snapshot() { return m_snapshot; }
    const CatalogSnapshot& snapshot() const { return m_snapshot; }
    CatalogSelection& selection() { return m_selection; }
    const CatalogSelection& selection() const { return m_selection; }
    CatalogEdits& edits() { return m_edits; }
    CatalogBackgroundWork& background() { return m_background; }
    const CatalogBackgroundWork& background() const { return m_background; }
    CatalogImports& imports() { return m_imports; }
    PrintSetup& printSetup() { return m_printSetup; }

    ModelContext& modelContext() const { return m_modelContext; }
    ObjectInsightsStore& insights() const { return m_insights; }
    SearchIndexing& searchIndex() const { return *m_services.searchIndex; }
    ThumbnailRendering* thumbnails() const { return m_services.thumbnails; }
    DeviceFileStore& deviceFiles() const { return *m_services.deviceFiles; }
    CatalogUndo* undoManager() const { return m_services.undoManager; }

    // The assistants the background work calls (see CatalogWorkHooks); none until set.
    void setWorkHooks(const CatalogWorkHooks& hooks) { m_hooks = hooks; }

    // What every window does once it has built its state: reload, let the example library be
    // seeded (the seeding gets this state), reload again, and reindex the whole catalogue in
    // the search index a second later.
    void startUp(const std::function<void(LibraryViewModel&)>& seedExampleLibrary = {});
    // The same with the objects fetched off this thread (CatalogSnapshot::loadObjectsInBackground):
    // libraries and tags now, the rest once the objects are in, then `started`.
    void startUpInBackground(const std::function<void(LibraryViewModel&)>& seedExampleLibrary = {});
    bool isStarted() const { return m_started; }

signals:
    // The start-up is done: the catalogue state holds the store's objects.
    void started();

public:
    // What the catalogue window does next with what it saved and what the application left it:
    // restores the sidebar from its JSON text (when it decodes), shows the object asked for
    // from outside (`showObjectAskedFor`; when the catalogue holds none, the state's error says
    // so), and otherwise starts a search with the saved text when it is not empty.
    void restoreWindowState(const QString& sidebarJson, const std::optional<QString>& pendingOpenIdentifier,
                            const QString& savedSearch);
    // An object asked for from outside by its searchIdentifier: the first object that has it is
    // shown whatever hid it (search, format filter, scope) and made the only selection. Null,
    // and nothing changed, when the objects loaded hold none.
    Object3D* showObjectAskedFor(const QString& searchIdentifier);
    // The reaction to an undo or a redo: a full reload when it is the catalogue's own manager.
    void undoManagerDidChange(const QObject* manager);

private:
    // Seeds, reloads and schedules the reindex: the start-up once the objects are in.
    // With `inTurns`, the counts and the visible list are made a turn each before `started`.
    void finishStartUp(const std::function<void(LibraryViewModel&)>& seedExampleLibrary, bool inTurns);
    void announceStarted();

    ModelContext& m_modelContext;
    ObjectInsightsStore& m_insights;
    Services m_services;
    CatalogWorkHooks m_hooks;
    CatalogStatus m_status;
    CatalogSnapshot m_snapshot;
    CatalogSelection m_selection;
    CatalogBackgroundWork m_background;
    CatalogEdits m_edits;
    CatalogImports m_imports;
    PrintSetup m_printSetup;
    bool m_started = false;
};
