#pragma once

#include "Catalog/CatalogCounts.h"
#include "Catalog/CatalogDisplayMode.h"
#include "Catalog/CatalogFetches.h"
#include "Catalog/CatalogRows.h"
#include "Catalog/CatalogSortOrder.h"
#include "Catalog/CatalogTextOrder.h"
#include "Catalog/FilteredObjectsKey.h"
#include "Catalog/ObjectsByIdentifier.h"
#include "Catalog/SidebarSelection.h"
#include "Core/Result.h"
#include "Formats/ModelFileFormat.h"
#include "Persistence/PersistenceError.h"
#include "Persistence/PersistentIdentifier.h"
#include "Persistence/RowAdoption.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class CatalogStatus;
struct ContextChanges;
class DeviceFileStore;
class Library;
class ModelContext;
class Object3D;
class ObjectInsightsStore;
class SearchIndexing;
class Tag;

// A window's snapshot of the catalogue (objects, libraries, tag definitions, the revision that
// reloads and saves bump) and the lists derived from it: the sidebar scope, the search, the
// format filter, the sort order and display mode, the visible list, the sidebar counts and
// every tag name. Reloads and saves go through it; their failures go to the status.
//
// Headless (Qt Core and the store only) and confined to the main thread. Each observed field
// has a change signal that fires only when a write changes it. The caches are keyed by
// `catalogRevision`: object changes reach the derived lists with the next bump.
class CatalogSnapshot : public QObject {
    Q_OBJECT

public:
    static constexpr int searchDelayMilliseconds = 250;

    CatalogSnapshot(ModelContext& modelContext, ObjectInsightsStore& insights, SearchIndexing& searchIndex,
                    DeviceFileStore& deviceFiles, CatalogStatus& status, QObject* parent = nullptr);
    ~CatalogSnapshot() override;

    ModelContext& modelContext() const { return m_modelContext; }

    // Observed fields ---------------------------------------------------------------------------

    const QList<Object3D*>& objects() const { return m_objects; }
    void setObjects(const QList<Object3D*>& value);
    // Not observed: the objects by persistent identifier, rebuilt with every reload of objects.
    const ObjectsByIdentifier& objectsByID() const;
    const QList<Library*>& libraries() const { return m_libraries; }
    void setLibraries(const QList<Library*>& value);
    const QList<Tag*>& tagDefinitions() const { return m_tagDefinitions; }
    void setTagDefinitions(const QList<Tag*>& value);
    const SidebarSelection& selectedSidebarItem() const { return m_selectedSidebarItem; }
    void setSelectedSidebarItem(const SidebarSelection& value);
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
    qint64 catalogRevision() const { return m_catalogRevision; }
    void setCatalogRevision(qint64 value);
    // A new revision: the views read the objects' values again.
    void bumpRevision();
    // Whether the last save failed and its changes are still pending in the shared context.
    bool hasUnsavedChanges() const { return m_hasUnsavedChanges; }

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
    // An object asked for from outside the window (the desktop search, the command line, an
    // ovrane:// address) is shown where the person can see it: when the visible list does not
    // hold it, the search is cleared, then the format filter when it hides it, then the scope
    // becomes the whole catalogue when it still does.
    void revealObject(Object3D* object);
    // Words searched for from outside the window (the desktop search carried on in the window)
    // search what the desktop searched: the whole catalogue, the scope and the format filter
    // left.
    void searchWholeCatalogue(const QString& text);
    // The comparison of the tags order: tagged objects first, by their alphabetically first
    // tag, untagged ones last; ties by name.
    bool isOrderedBeforeByTags(const Object3D& a, const Object3D& b) const;

    // Sidebar -----------------------------------------------------------------------------------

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

    // Membership --------------------------------------------------------------------------------

    // The loaded objects with the given search identifier.
    QList<Object3D*> objectsWithSearchIdentifier(const QString& identifier) const;
    // Whether the object is in the loaded catalogue.
    bool isPresent(const Object3D* object) const;
    // The given objects that are in the loaded catalogue, in their order.
    QList<Object3D*> presentObjects(const QList<Object3D*>& objects) const;
    // Whether the library is one of the listed libraries.
    bool isListed(const Library* library) const;
    // Adds a tag definition just inserted into the context (not saved).
    void appendTagDefinition(Tag* tag);

    // Reload and save ---------------------------------------------------------------------------

    // Refetches the objects when the store reported objects added, deleted or renamed since
    // the last fetch (or there are unsaved changes); otherwise keeps the list and bumps the
    // revision. reloadAll() always refetches.
    void reloadObjects();
    void reloadLibraries();
    void reloadTags();
    // The three reloads with the object list fetched anew (what other connections wrote, a
    // restored backup or an import on a context of its own), then the whole search index is
    // rebuilt. `reloaded` tells the other parts (the selection drops what is gone).
    void reloadAll();
    // The first fetch of the objects without holding this thread: the rows are read on a worker
    // (the store's saved state) and taken in here a few milliseconds a turn, then
    // `objectsLoaded`. Meanwhile
    // the objects are none and `isLoadingObjects` says the list is not known yet; a reload of
    // the objects meanwhile takes over and the worker's answer is dropped. A failed read falls
    // back to a fetch here, whose failure is shown.
    void loadObjectsInBackground();
    bool isLoadingObjects() const { return m_loadingObjects != 0; }
    // Takes in what other contexts' saves merged into this context since it last did (the cloud
    // mirror's imports): values changed through the rows of the changed objects only, the
    // list fetched again only when objects were added, deleted or renamed (in the background,
    // as loadObjectsInBackground(), the list shown staying until then), libraries and tags
    // when theirs changed; the search index learns the changed objects and forgets the
    // deleted ones (no rebuild). `reloaded` tells the other parts when objects went, once the
    // list that no longer holds them is there.
    void takeMergedChanges();
    bool hasMergedChanges() const { return m_merged.any(); }
    // The next reloadObjects() fetches the list anew (an import saved on another context).
    void markObjectListStale() { m_objectListStale = true; }
    // Saves the shared context. A failure is shown, its changes stay pending
    // (`hasUnsavedChanges`) and the answer is false, so the caller can stop. With the flag,
    // the revision is bumped either way.
    bool save(bool bumpingRevision);
    // Saves an edit with a revision bump; on failure rolls the context back, reloads and keeps
    // the error shown.
    bool saveEdit();

signals:
    void objectsChanged();
    void librariesChanged();
    void tagDefinitionsChanged();
    void selectedSidebarItemChanged();
    void searchTextChanged();
    void searchResultIdentifiersChanged();
    void isSearchPendingChanged();
    void selectedFormatFilterChanged();
    void sortOrderChanged();
    void displayModeChanged();
    void catalogRevisionChanged();
    void hasUnsavedChangesChanged();
    // After reloadAll(): the objects that were shown may be gone.
    void reloaded();
    // The background fetch of loadObjectsInBackground() is in (or was taken over by a reload).
    void objectsLoaded();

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
    // Which rows' objects some library holds.
    struct LibraryMembership {
        std::shared_ptr<const std::vector<qint64>> storedKeys; // the saved store's answer: members' row keys, sorted
        QSet<const Object3D*> members;                  // else the libraries' own lists
        bool contains(const CatalogRow& row) const
        {
            return storedKeys ? std::binary_search(storedKeys->cbegin(), storedKeys->cend(), row.key)
                              : members.contains(row.object);
        }
    };
    LibraryMembership libraryMembers() const;
    // The number of objects of every listed library.
    QHash<PersistentIdentifier, qsizetype> librarySizes() const;
    // The rows of the loaded objects, brought up to date.
    const CatalogRows& currentRows() const;
    // The objects that have a probable duplicate among the rows (the counts').
    QSet<PersistentIdentifier> probableDuplicates(const CatalogRows& rows) const;
    // The scope after the search filter.
    ScopeRows scopeRows(const SidebarSelection& selection) const;
    void noteStoreChanges(const ContextChanges& changes);
    void noteMergedChanges(const ContextChanges& changes);
    // Takes a fetched list of the objects (or shows why there is none and keeps the previous).
    // With rows prepared by the worker that read them, the rows take those.
    void takeFetchedObjects(const Result<QList<Object3D*>, PersistenceError>& fetched,
                            std::optional<CatalogRows> preparedRows = std::nullopt);
    // What the background fetch hands over: the rows being made into records, and the
    // catalogue's rows made from them on the worker.
    struct FetchedObjects {
        RowAdoption adoption;
        CatalogRows catalogRows;
        CatalogFetches::StoredMemberKeys memberKeys;
        std::optional<QHash<qint64, qint64>> librarySizes;
    };
    // Makes records of the fetched rows for a few milliseconds, then in a later turn goes on or
    // takes them in.
    void adoptFetchedObjects(quint64 fetch, std::shared_ptr<FetchedObjects> fetched);
    // `objectsLoaded`, then what merges left for the loaded list.
    void announceObjectsLoaded();
    void indexMerged(const QSet<qint64>& objects);

    ModelContext& m_modelContext;
    ObjectInsightsStore& m_insights;
    SearchIndexing& m_searchIndex;
    DeviceFileStore& m_deviceFiles;
    CatalogStatus& m_status;
    CatalogTextOrder m_textOrder;

    QList<Object3D*> m_objects;
    // The objects of the last fetch by identifier, made when first asked from that list.
    mutable ObjectsByIdentifier m_objectsByID;
    mutable std::optional<QList<Object3D*>> m_objectsByIDPending;
    QList<Library*> m_libraries;
    QList<Tag*> m_tagDefinitions;
    SidebarSelection m_selectedSidebarItem;
    QString m_searchText;
    std::optional<QSet<QString>> m_searchResultIdentifiers;
    quint64 m_searchResultsGeneration = 1; // changes with every new search result
    mutable quint64 m_rowsMarkedForSearch = 0; // the result whose answers the rows hold
    bool m_isSearchPending = false;
    std::optional<ModelFileFormat> m_selectedFormatFilter;
    CatalogSortOrder m_sortOrder = CatalogSortOrder::name;
    CatalogDisplayMode m_displayMode = CatalogDisplayMode::grid;
    qint64 m_catalogRevision = 0;
    bool m_hasUnsavedChanges = false;
    bool m_objectListStale = true;    // the store reported a change to the list since the fetch
    bool m_hasFetchedObjects = false;
    quint64 m_loadingObjects = 0; // the background fetch running (its number), 0 when none
    quint64 m_objectFetches = 0;  // fetches of the objects begun, background ones included
    QSet<qint64> m_changedWhileLoading; // objects saved or merged during the background fetch
    bool m_storeChangedWhileLoading = false; // anything saved or merged during it
    // What the saved store says of the libraries' membership, kept until the next save or merge.
    mutable std::shared_ptr<const std::vector<qint64>> m_storedMemberKeys;
    mutable std::optional<QHash<qint64, qint64>> m_storedLibrarySizes;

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
    mutable std::optional<std::pair<quint64, QSet<PersistentIdentifier>>> m_duplicates; // under the rows' duplicateInputs()
    // The objects of no library, counted under the membership read from the store (held here,
    // so a new read is never taken for it) and the rows' duplicateInputs().
    struct OrphansCache {
        std::shared_ptr<const std::vector<qint64>> memberKeys;
        quint64 listInputs = 0;
        qsizetype count = 0;
    };
    mutable std::optional<OrphansCache> m_orphans;
    mutable CatalogRows m_rows;
    // What merges brought since takeMergedChanges() last ran.
    struct MergedChanges {
        QSet<qint64> objects;       // inserted or updated objects (row keys)
        QStringList deletedObjects; // their search identifiers
        bool objectList = false;    // objects inserted, deleted or renamed
        bool libraries = false;
        bool tags = false;
        bool any() const { return !objects.isEmpty() || !deletedObjects.isEmpty() || objectList || libraries || tags; }
    };
    MergedChanges m_merged;
    // What merges taken in while the list loads leave for when it is there.
    struct AfterLoading {
        bool reloaded = false;
        QSet<qint64> objects; // to index
    };
    AfterLoading m_afterLoading;
};
