#pragma once

#include "Catalog/BackgroundDelays.h"
#include "Catalog/CatalogCounts.h"
#include "Catalog/CatalogDisplayMode.h"
#include "Catalog/CatalogRows.h"
#include "Catalog/CatalogSortOrder.h"
#include "Catalog/CatalogTextOrder.h"
#include "Catalog/CatalogWorkHooks.h"
#include "Catalog/FilteredObjectsKey.h"
#include "Catalog/LibrarySnapshot.h"
#include "Catalog/MetadataSnapshot.h"
#include "Catalog/ObjectsByIdentifier.h"
#include "Catalog/OperationNotice.h"
#include "Catalog/PrintRecordValues.h"
#include "Catalog/SidebarSelection.h"
#include "Concurrency/CancellationToken.h"
#include "Formats/ModelFileFormat.h"
#include "ImportExport/CatalogAccess.h"
#include "Persistence/PersistentIdentifier.h"
#include "Shared/OperationError.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QElapsedTimer>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>

class CatalogImporter;
class CatalogUndo;
struct ContextChanges;
class DeviceFileStore;
class Library;
class ModelContext;
class Object3D;
class ObjectInsightsStore;
class PrintRecord;
class SearchIndexing;
class Tag;
class ThumbnailRendering;
class UserDefaults;

// The catalogue state of one window (the catalogue window or an object viewer): its snapshot
// of the catalogue (objects, libraries, tag definitions), the sidebar scope, the selection, the
// search, the format filter, the sort order and display mode, the notice and the last error,
// and the derived lists views read (the visible list, the sidebar counts, all tag names).
//
// Headless (Qt Core and the store only) and confined to the main thread. Each observed field
// has a change signal that fires only when a write changes it; `lastError` and
// `operationNotice` signal on every write. The caches are keyed by `catalogRevision`, which
// reloads and saves bump: object changes reach the derived lists with the next bump.
class LibraryViewModel : public QObject {
    Q_OBJECT

public:
    // What the launch environment gives every window's state.
    struct Services {
        SearchIndexing* searchIndex = nullptr;     // required
        ThumbnailRendering* thumbnails = nullptr;  // required by the thumbnail job
        DeviceFileStore* deviceFiles = nullptr;    // required
        const QObject* undoManager = nullptr;      // the shared catalogue undo; none in viewer windows
        UserDefaults* defaults = nullptr;          // the application's defaults; required by imports
    };

    static constexpr int searchDelayMilliseconds = 250;
    static constexpr int startupReindexDelayMilliseconds = BackgroundDelays::defaultStartupReindex;
    static constexpr int startupThreeMFPrefetchLimit = 10;

    LibraryViewModel(ModelContext& modelContext, ObjectInsightsStore& insights, const Services& services,
                     QObject* parent = nullptr);
    ~LibraryViewModel() override;

    ModelContext& modelContext() const { return m_modelContext; }
    ObjectInsightsStore& insights() const { return m_insights; }
    SearchIndexing& searchIndex() const { return *m_services.searchIndex; }
    ThumbnailRendering* thumbnails() const { return m_services.thumbnails; }
    DeviceFileStore& deviceFiles() const { return *m_services.deviceFiles; }
    const QObject* undoManager() const { return m_services.undoManager; }
    // The window's import driver, on the same context and device file store.
    CatalogImporter& importer() const { return *m_importer; }

    // Observed fields ---------------------------------------------------------------------------

    const QList<Object3D*>& objects() const { return m_objects; }
    void setObjects(const QList<Object3D*>& value);
    // Not observed: the objects by persistent identifier, rebuilt with every reload of objects.
    const ObjectsByIdentifier& objectsByID() const { return m_objectsByID; }
    const QList<Library*>& libraries() const { return m_libraries; }
    void setLibraries(const QList<Library*>& value);
    const QList<Tag*>& tagDefinitions() const { return m_tagDefinitions; }
    void setTagDefinitions(const QList<Tag*>& value);
    const SidebarSelection& selectedSidebarItem() const { return m_selectedSidebarItem; }
    void setSelectedSidebarItem(const SidebarSelection& value);
    Object3D* selectedObject() const { return m_selectedObject; }
    void setSelectedObject(Object3D* value);
    const QSet<PersistentIdentifier>& selectedObjectIDs() const { return m_selectedObjectIDs; }
    void setSelectedObjectIDs(const QSet<PersistentIdentifier>& value);
    const std::optional<PersistentIdentifier>& lastSelectionAnchor() const { return m_lastSelectionAnchor; }
    void setLastSelectionAnchor(const std::optional<PersistentIdentifier>& value);
    const std::optional<OperationError>& lastError() const { return m_lastError; }
    void setLastError(std::optional<OperationError> value);
    template <UserFacingError E>
    void setLastError(const E& error)
    {
        setLastError(std::optional<OperationError>(OperationError(error)));
    }
    const std::optional<OperationNotice>& operationNotice() const { return m_operationNotice; }
    void setOperationNotice(const std::optional<OperationNotice>& value);
    bool isAddingPrint() const { return m_isAddingPrint; }
    void setIsAddingPrint(bool value);
    const QList<Object3D*>& objectsPendingRemoval() const { return m_objectsPendingRemoval; }
    void setObjectsPendingRemoval(const QList<Object3D*>& value);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& value);
    const std::optional<QSet<QString>>& searchResultIdentifiers() const { return m_searchResultIdentifiers; }
    void setSearchResultIdentifiers(const std::optional<QSet<QString>>& value);
    // Whether a search waits or queries (the running search task).
    bool isSearchPending() const { return m_isSearchPending; }
    const std::optional<ModelFileFormat>& selectedFormatFilter() const { return m_selectedFormatFilter; }
    void setSelectedFormatFilter(const std::optional<ModelFileFormat>& value);
    CatalogSortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(CatalogSortOrder value);
    CatalogDisplayMode displayMode() const { return m_displayMode; }
    void setDisplayMode(CatalogDisplayMode value);
    const QSet<PersistentIdentifier>& classifyingObjectIDs() const { return m_classifyingObjectIDs; }
    void setClassifyingObjectIDs(const QSet<PersistentIdentifier>& value);
    const QSet<PersistentIdentifier>& generatingSummaryObjectIDs() const { return m_generatingSummaryObjectIDs; }
    void setGeneratingSummaryObjectIDs(const QSet<PersistentIdentifier>& value);
    const QHash<PersistentIdentifier, QString>& previousGeneratedSummaries() const { return m_previousGeneratedSummaries; }
    void setPreviousGeneratedSummaries(const QHash<PersistentIdentifier, QString>& value);
    qint64 catalogRevision() const { return m_catalogRevision; }
    void setCatalogRevision(qint64 value);
    // Whether the last save failed and its changes are still pending in the shared context.
    bool hasUnsavedChanges() const { return m_hasUnsavedChanges; }

    // Start-up ----------------------------------------------------------------------------------

    // What every window does once it has built its state: reload, let the example library be
    // seeded (the seeding gets this state), reload again, and reindex the whole catalogue in
    // the search index a second later.
    void startUp(const std::function<void(LibraryViewModel&)>& seedExampleLibrary = {});
    // What the catalogue window does next with what it saved and what the application left it:
    // restores the sidebar from its JSON text (when it decodes), selects the first object whose
    // searchIdentifier is the pending one, and starts a search with the saved text when it is
    // not empty.
    void restoreWindowState(const QString& sidebarJson, const std::optional<QString>& pendingOpenIdentifier,
                            const QString& savedSearch);
    // The reaction to an undo or a redo: a full reload when it is the catalogue's own manager.
    void undoManagerDidChange(const QObject* manager);

    // The visible list --------------------------------------------------------------------------

    // The objects of the sidebar scope, narrowed to the search result and the format filter, in
    // the sort order; cached until one of its five inputs changes.
    QList<Object3D*> filteredObjects() const;
    // The formats present in the scope after the search (not the format filter), in the
    // formats' declaration order.
    QList<ModelFileFormat> availableFormats() const;
    // The scope after the search filter (not cached).
    QList<Object3D*> scopedObjects() const;
    // Objects added during the last seven days.
    QList<Object3D*> recentObjects() const;
    // The uncached visible list.
    QList<Object3D*> computeFilteredObjects() const;
    // The comparison of the tags order: tagged objects first, by their alphabetically first
    // tag, untagged ones last; ties by name.
    bool isOrderedBeforeByTags(const Object3D& a, const Object3D& b) const;

    // Selection and sidebar ---------------------------------------------------------------------

    // The selected objects that are loaded, in name order.
    QList<Object3D*> selectedObjects() const;
    // What a context action on this object acts on: the selection when the object is one of
    // several selected objects, else the object alone.
    QList<Object3D*> actionTargets(Object3D* object) const;
    void toggleSelection(Object3D* object);
    // Selects the range between the anchor and the target in the list as shown (the anchor
    // stays); a plain selection of the target when the anchor or the target is not there.
    void extendSelection(Object3D* target, const QList<Object3D*>& list);
    void selectAllVisibleObjects();
    // The plain selection of one object: it alone, focused, and the anchor.
    void selectOnly(Object3D* object);
    QString selectionTitle() const;
    // Applies a saved sidebar selection; a library that is no longer listed gives `all`.
    void restoreSidebarSelection(const SidebarSelection& selection);

    // Search and counts -------------------------------------------------------------------------

    // Takes the search field's text: searches its trimmed form a quarter of a second later
    // (a newer text cancels a pending search and drops a running one's answer); a blank text
    // ends the search at once.
    void updateSearch(const QString& text);
    // Every tag name of the definitions and of the objects (exact texts, once each), in tag
    // order; cached until tags or objects are reloaded.
    QStringList allTagNames() const;
    // The sidebar counts, cached under (revision, number of tag definitions).
    CatalogCounts counts() const;
    // The probable-duplicate key: trimmed lower-cased name | lower-cased extension | size.
    static QString duplicateKey(const Object3D& object);
    static QString duplicateKey(const QString& name, const QString& fileExtension, qint64 fileSize);

    // Reload and save ---------------------------------------------------------------------------

    // Refetches the objects when the store reported objects added, deleted or renamed since
    // the last fetch (or there are unsaved changes); otherwise keeps the list and bumps the
    // revision. reloadAll() always refetches.
    void reloadObjects();
    void reloadLibraries();
    void reloadTags();
    // The three reloads, then the selection loses what is gone and the search index is rebuilt.
    void reloadAll();
    // Saves the shared context. A failure is shown (`lastError`), its changes stay pending
    // (`hasUnsavedChanges`) and the answer is false, so the caller can stop. With the flag,
    // the revision is bumped either way.
    bool save(bool bumpingRevision);


    // Edits with undo ---------------------------------------------------------------------------
    // Each edit saves once; when the save fails the context is rolled back (the catalogue stays
    // as it was), the error is shown and no undo is registered. Otherwise the inverse is
    // registered on the shared undo under a French action name. Objects no longer in the
    // catalogue and libraries no longer listed are skipped.

    void addObjects(const QList<Object3D*>& objects, Library* library);
    void removeObjects(const QList<Object3D*>& objects, Library* library);
    // The listed libraries every given object belongs to.
    QList<Library*> commonLibraries(const QList<Object3D*>& objects) const;
    void setFavorite(bool value, const QList<Object3D*>& objects);
    // Blank texts leave their field alone; the tag is added where no tag equals it ignoring case.
    void applyBatchMetadata(const QList<Object3D*>& objects, const QString& printerName, const QString& material,
                            const QString& tag);
    // Inserts a tag definition unless one matches ignoring case; does not save.
    void createTag(const QString& name);
    // The rating is clamped to 0-5.
    void setRating(qint64 rating, const QList<Object3D*>& objects);
    // The name is trimmed; an empty one is refused (error shown, null returned).
    Library* createLibrary(const QString& name, const QList<Object3D*>& objects);
    void renameLibrary(Library* library, const QString& name);
    void deleteLibrary(Library* library);
    // No undo: the window asks first.
    void removeFromCatalog(const QList<Object3D*>& objects);
    void deletePrintRecord(PrintRecord* record, Object3D* object);
    void updatePrintRecord(PrintRecord* record, const PrintRecordValues& values);
    void restoreToOriginalLocation(Object3D* object);
    bool isListed(const Library* library) const;

    // The inverses the undo and redo steps call.
    void restoreMetadata(const QList<MetadataSnapshot>& snapshots, const QString& actionName);
    void restoreRatings(const QList<std::pair<Object3D*, qint64>>& pairs, qint64 reapplying);
    // The new record; none when the object left the catalogue or the save failed.
    PrintRecord* addPrintRecord(const PrintRecordValues& values, Object3D* object);
    void recreateLibrary(const LibrarySnapshot& snapshot);

    // Imports, exports, merges and repair -------------------------------------------------------
    // Failures go to `lastError`; the futures finish on the GUI thread and are cancelled when
    // this state is gone first.

    QFuture<QList<Object3D*>> importFolder(const QString& folder, Library* library = nullptr);
    QFuture<QList<Object3D*>> importFiles(const QStringList& paths, Library* library = nullptr);
    // Files and folders opened from the file manager or dropped: the number imported.
    QFuture<int> importItems(const QStringList& paths);
    QFuture<void> importLibraryPackage(const QString& folder);
    QFuture<void> exportLibraries(const QList<Library*>& libraries, const QString& destination);
    // The deduplicator's plan for the catalogue as loaded (none without a deduplicator).
    std::shared_ptr<CatalogMergePlan> duplicatePlan();
    void mergeDuplicates(const CatalogMergePlan& plan);
    // Points the object at the file the user chose.
    void relocate(Object3D* object, const QString& path);
    // Relinks every missing object whose file name names exactly one model file under the
    // folder; the `batchRepair` notice counts the outcome.
    QFuture<void> relocateMissingFiles(const QString& folder);
    QFuture<void> convertObject(Object3D* object, ModelFileFormat format, const QString& destination);
    // After every import: reload, reindex, put the new objects into the library, announce.
    void finishImport(const QList<Object3D*>& objects, Library* library);
    void reportSkippedFiles(qint64 count);

    // Background work on objects ----------------------------------------------------------------

    // Probes the object's file at most once per interval, off the GUI thread.
    void refreshAvailability(Object3D* object);
    void applyAvailability(bool available, Object3D* object);
    // Renders the 320-point thumbnail when the object has none; a failure is tried again when
    // the file changes or after a back-off. The token is the caller's (a cell shown no more).
    QFuture<void> generateThumbnailIfNeeded(Object3D* object,
                                            const CancellationToken& token = CancellationToken::none());
    // Saves (without a revision bump) once, a delay after the first thumbnail of a burst.
    void scheduleCoalescedSave();
    // The inspector's edit of a text field: one save and one reindex after the last of a burst.
    void noteObjectEdited(Object3D* object);
    void scheduleReindex(Object3D* object);
    // The objects whose reindex waits.
    QSet<PersistentIdentifier> pendingReindexIDs() const;
    void scheduleThreeMFPrefetch(int limit);
    bool isThreeMFPrefetchPending() const;
    void classify(Object3D* object);
    void generateSummary(Object3D* object);
    bool hasPreviousSummary(const Object3D* object) const;
    void restorePreviousSummary(Object3D* object);

    // What other subsystems provide (see CatalogWorkHooks), the delays and the clock.
    void setWorkHooks(const CatalogWorkHooks& hooks) { m_hooks = hooks; }
    void setBackgroundDelays(const BackgroundDelays& delays) { m_delays = delays; }
    const BackgroundDelays& backgroundDelays() const { return m_delays; }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

signals:
    void pendingReindexIDsChanged();
    void isThreeMFPrefetchPendingChanged();
    void objectsChanged();
    void librariesChanged();
    void tagDefinitionsChanged();
    void selectedSidebarItemChanged();
    void selectedObjectChanged();
    void selectedObjectIDsChanged();
    void lastSelectionAnchorChanged();
    void lastErrorChanged();
    void operationNoticeChanged();
    void isAddingPrintChanged();
    void objectsPendingRemovalChanged();
    void searchTextChanged();
    void searchResultIdentifiersChanged();
    void isSearchPendingChanged();
    void selectedFormatFilterChanged();
    void sortOrderChanged();
    void displayModeChanged();
    void classifyingObjectIDsChanged();
    void generatingSummaryObjectIDsChanged();
    void previousGeneratedSummariesChanged();
    void catalogRevisionChanged();
    void hasUnsavedChangesChanged();

private:
    // The rows of a scope: the loaded objects' rows, plus rows of their own for library
    // members not in the loaded list.
    struct ScopeRows {
        std::vector<const CatalogRow*> rows;
        std::deque<CatalogRow> extra;
    };

    void setIsSearchPending(bool value);
    void setHasUnsavedChanges(bool value);
    void runPendingSearch();
    void bumpRevision();
    QSet<const Object3D*> libraryMembers() const;
    // The rows of the loaded objects, brought up to date.
    const CatalogRows& currentRows() const;
    // The scope after the search filter.
    ScopeRows scopeRows(const SidebarSelection& selection) const;

    // Saves an edit with a revision bump; on failure rolls the context back, reloads and keeps
    // the error shown.
    bool saveEdit();
    // Registers the inverse of an edit on the shared undo (nothing without one).
    void registerUndo(const QString& actionName, std::function<void(LibraryViewModel&)> inverse);
    QList<Object3D*> presentObjects(const QList<Object3D*>& objects) const;
    bool isPresent(const Object3D* object) const;
    void runDueReindexes();
    void noteStoreChanges(const ContextChanges& changes);
    void runThreeMFPrefetch();
    CatalogAccess catalogAccess() const;

    ModelContext& m_modelContext;
    ObjectInsightsStore& m_insights;
    Services m_services;
    CatalogUndo* m_undo; // the undo manager when it is the catalogue's undo, where edits register
    CatalogTextOrder m_textOrder;
    CatalogImporter* m_importer; // a child of this object

    QList<Object3D*> m_objects;
    ObjectsByIdentifier m_objectsByID;
    QList<Library*> m_libraries;
    QList<Tag*> m_tagDefinitions;
    SidebarSelection m_selectedSidebarItem;
    Object3D* m_selectedObject = nullptr;
    QSet<PersistentIdentifier> m_selectedObjectIDs;
    std::optional<PersistentIdentifier> m_lastSelectionAnchor;
    std::optional<OperationError> m_lastError;
    std::optional<OperationNotice> m_operationNotice;
    bool m_isAddingPrint = false;
    QList<Object3D*> m_objectsPendingRemoval;
    QString m_searchText;
    std::optional<QSet<QString>> m_searchResultIdentifiers;
    quint64 m_searchResultsGeneration = 1; // changes with every new search result
    mutable quint64 m_rowsMarkedForSearch = 0; // the result whose answers the rows hold
    bool m_isSearchPending = false;
    std::optional<ModelFileFormat> m_selectedFormatFilter;
    CatalogSortOrder m_sortOrder = CatalogSortOrder::name;
    CatalogDisplayMode m_displayMode = CatalogDisplayMode::grid;
    QSet<PersistentIdentifier> m_classifyingObjectIDs;
    QSet<PersistentIdentifier> m_generatingSummaryObjectIDs;
    QHash<PersistentIdentifier, QString> m_previousGeneratedSummaries;
    qint64 m_catalogRevision = 0;
    bool m_hasUnsavedChanges = false;
    bool m_objectListStale = true;    // the store reported a change to the list since the fetch
    bool m_hasFetchedObjects = false;

    // Background work.
    CatalogWorkHooks m_hooks;
    BackgroundDelays m_delays;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
    QTimer m_coalescedSave;
    QTimer m_pendingSave;
    QTimer m_reindexTimer;
    QHash<PersistentIdentifier, qint64> m_reindexDue; // by object: when its reindex runs (ms)
    QElapsedTimer m_reindexClock;
    QTimer m_threeMFPrefetchTimer;
    int m_threeMFPrefetchLimit = 0;
    QFuture<void> m_threeMFPrefetchRun;

    // The search: a newer call bumps the generation, so an older answer is dropped.
    QTimer m_searchDelay;
    QString m_pendingQuery;
    quint64 m_searchGeneration = 0;

    // Caches (not observed).
    mutable std::optional<std::pair<FilteredObjectsKey, QList<Object3D*>>> m_filteredObjectsCache;
    mutable std::optional<QStringList> m_cachedAllTags;
    struct CountsCache {
        qint64 revision = 0;
        qsizetype tagCount = 0;
        CatalogCounts counts;
    };
    mutable std::optional<CountsCache> m_countsCache;
    mutable CatalogRows m_rows;
};
