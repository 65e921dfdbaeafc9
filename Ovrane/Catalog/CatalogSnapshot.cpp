#include "Catalog/CatalogSnapshot.h"

#include "Catalog/CatalogFetches.h"
#include "Catalog/CatalogStatus.h"
#include "Concurrency/BackgroundTask.h"
#include "FileAccess/DeviceFileStore.h"
#include "Insights/ObjectInsightsStore.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Resources/AppResources.h"
#include "Services/SearchIndexing.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/Tag.h"
#include "Text/CollationRanks.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFuture>

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>

namespace {

// Stores the value and signals only when it differs from the stored one.
template <class T, class Signal>
void assign(CatalogSnapshot* state, T& field, const T& value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    emit(state->*signal)();
}

// Seven calendar days before now, as an instant; none when the calendar cannot say.
std::optional<qint64> recentCutoff()
{
    const QDateTime cutoff = QDateTime::currentDateTime().addDays(-7);
    return cutoff.isValid() ? std::optional<qint64>(cutoff.toMSecsSinceEpoch()) : std::nullopt;
}

// A key that sorts larger values first; the earliest value (no date) sorts last.
qint64 descendingKey(qint64 value)
{
    return value == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -value;
}

// Ranks of texts under a collator: equal texts in that order share a rank.
QHash<QString, int> rankTexts(const QSet<QString>& texts, const QCollator& collator)
{
    const std::vector<QString> list(texts.cbegin(), texts.cend());
    const std::vector<int> ranks = CollationRanks::of(list, collator);
    QHash<QString, int> ranked;
    ranked.reserve(qsizetype(list.size()));
    for (size_t i = 0; i < list.size(); ++i)
        ranked.insert(list[i], ranks[i]);
    return ranked;
}

// Whether a save or a merge may have moved objects in or out of libraries: records of either
// side made or deleted, a library changed, or an object's list of libraries.
bool mayChangeMembership(const ContextChanges& changes)
{
    const QLatin1String object(Object3D::entityName);
    const QLatin1String library(Library::entityName);
    const auto eitherSide = [&](const PersistentIdentifier& identifier) {
        return identifier.entityName == object || identifier.entityName == library;
    };
    if (std::any_of(changes.inserted.cbegin(), changes.inserted.cend(), eitherSide)
        || std::any_of(changes.deleted.cbegin(), changes.deleted.cend(), eitherSide))
        return true;
    return std::any_of(changes.updated.cbegin(), changes.updated.cend(), [&](const ContextChanges::Update& update) {
        return update.identifier.entityName == library
            || (update.identifier.entityName == object && update.properties.contains(QLatin1String("libraries")));
    });
}

} // namespace

CatalogSnapshot::CatalogSnapshot(ModelContext& modelContext, ObjectInsightsStore& insights, SearchIndexing& searchIndex,
                                 DeviceFileStore& deviceFiles, CatalogStatus& status, QObject* parent)
    : QObject(parent), m_modelContext(modelContext), m_insights(insights), m_searchIndex(searchIndex),
      m_deviceFiles(deviceFiles), m_status(status)
{
    m_searchDelay.setSingleShot(true);
    m_searchDelay.setInterval(searchDelayMilliseconds);
    connect(&m_searchDelay, &QTimer::timeout, this, &CatalogSnapshot::runPendingSearch);
    // What the store says changed is copied again into the rows before they are next read.
    connect(&m_modelContext, &ModelContext::didSave, this, &CatalogSnapshot::noteStoreChanges);
    connect(&m_modelContext, &ModelContext::didMerge, this, &CatalogSnapshot::noteMergedChanges);
}

CatalogSnapshot::~CatalogSnapshot() = default;

// Observed fields -----------------------------------------------------------------------------

void CatalogSnapshot::setObjects(const QList<Object3D*>& value)
{
    if (m_objects == value)
        return;
    m_objects = value;
    m_rows.setObjects(m_objects);
    // The map follows the list before anyone hears of it: a record the list no longer holds
    // may be gone.
    m_objectsByIDPending = m_objects;
    emit objectsChanged();
}

void CatalogSnapshot::setLibraries(const QList<Library*>& value)
{
    assign(this, m_libraries, value, &CatalogSnapshot::librariesChanged);
}

void CatalogSnapshot::setTagDefinitions(const QList<Tag*>& value)
{
    assign(this, m_tagDefinitions, value, &CatalogSnapshot::tagDefinitionsChanged);
}

void CatalogSnapshot::setSelectedSidebarItem(const SidebarSelection& value)
{
    assign(this, m_selectedSidebarItem, value, &CatalogSnapshot::selectedSidebarItemChanged);
}

void CatalogSnapshot::setSearchText(const QString& value)
{
    assign(this, m_searchText, value, &CatalogSnapshot::searchTextChanged);
}

void CatalogSnapshot::setSearchResultIdentifiers(const std::optional<QSet<QString>>& value)
{
    if (m_searchResultIdentifiers == value)
        return;
    m_searchResultIdentifiers = value;
    ++m_searchResultsGeneration;
    emit searchResultIdentifiersChanged();
}

void CatalogSnapshot::setIsSearchPending(bool value)
{
    assign(this, m_isSearchPending, value, &CatalogSnapshot::isSearchPendingChanged);
}

void CatalogSnapshot::setSelectedFormatFilter(const std::optional<ModelFileFormat>& value)
{
    assign(this, m_selectedFormatFilter, value, &CatalogSnapshot::selectedFormatFilterChanged);
}

void CatalogSnapshot::setSortOrder(CatalogSortOrder value)
{
    assign(this, m_sortOrder, value, &CatalogSnapshot::sortOrderChanged);
}

void CatalogSnapshot::setDisplayMode(CatalogDisplayMode value)
{
    assign(this, m_displayMode, value, &CatalogSnapshot::displayModeChanged);
}

void CatalogSnapshot::setCatalogRevision(qint64 value)
{
    assign(this, m_catalogRevision, value, &CatalogSnapshot::catalogRevisionChanged);
}

void CatalogSnapshot::setHasUnsavedChanges(bool value)
{
    assign(this, m_hasUnsavedChanges, value, &CatalogSnapshot::hasUnsavedChangesChanged);
}

void CatalogSnapshot::bumpRevision()
{
    ++m_catalogRevision;
    emit catalogRevisionChanged();
}

// The visible list ----------------------------------------------------------------------------

QList<Object3D*> CatalogSnapshot::filteredObjects() const
{
    FilteredObjectsKey key{m_catalogRevision, m_selectedSidebarItem, m_selectedFormatFilter, m_sortOrder,
                           m_searchResultIdentifiers};
    if (m_filteredObjectsCache && m_filteredObjectsCache->first == key)
        return m_filteredObjectsCache->second;
    QList<Object3D*> list = computeFilteredObjects();
    m_filteredObjectsCache.emplace(std::move(key), list);
    return list;
}

const CatalogRows& CatalogSnapshot::currentRows() const
{
    // Unsaved changes are not announced by the store: while there are some, every row is
    // copied again.
    if (m_modelContext.hasChanges())
        m_rows.invalidateAll();
    m_rows.refresh();
    return m_rows;
}

QList<Object3D*> CatalogSnapshot::recentObjects() const
{
    const std::optional<qint64> cutoff = recentCutoff();
    QList<Object3D*> recent;
    if (!cutoff)
        return recent;
    for (const CatalogRow& row : currentRows().rows()) {
        if (row.creationMSecs >= *cutoff)
            recent.append(row.object);
    }
    return recent;
}

CatalogSnapshot::LibraryMembership CatalogSnapshot::libraryMembers() const
{
    LibraryMembership membership;
    // With nothing unsaved, the saved store says it (kept until the next save or merge).
    if (!m_modelContext.hasChanges()) {
        if (!m_storedMemberKeys) {
            if (auto keys = CatalogFetches::readStoredMemberKeys(m_modelContext))
                m_storedMemberKeys = std::move(*keys);
        }
        if (m_storedMemberKeys) {
            membership.storedKeys = m_storedMemberKeys;
            return membership;
        }
    }
    // Read from the libraries' side: the store keeps both sides of the relationship
    // consistent, and a few libraries are read at once where every object's own list would
    // take one query each.
    for (const Library* library : m_libraries) {
        for (const Object3D* object : library->objects())
            membership.members.insert(object);
    }
    return membership;
}

QHash<PersistentIdentifier, qsizetype> CatalogSnapshot::librarySizes() const
{
    QHash<PersistentIdentifier, qsizetype> sizes;
    sizes.reserve(m_libraries.size());
    // As for the membership: the saved store's answer when nothing is unsaved.
    if (!m_modelContext.hasChanges()) {
        if (!m_storedLibrarySizes) {
            if (auto counts = CatalogFetches::readStoredLibrarySizes(m_modelContext))
                m_storedLibrarySizes = std::move(*counts);
        }
        if (m_storedLibrarySizes) {
            for (const Library* library : m_libraries) {
                const PersistentIdentifier identifier = library->persistentModelID();
                sizes.insert(identifier, qsizetype(m_storedLibrarySizes->value(identifier.primaryKey, 0)));
            }
            return sizes;
        }
    }
    for (const Library* library : m_libraries)
        sizes.insert(library->persistentModelID(), library->objects().size());
    return sizes;
}

CatalogSnapshot::ScopeRows CatalogSnapshot::scopeRows(const SidebarSelection& selection) const
{
    const CatalogRows& rows = currentRows();
    ScopeRows scope;
    const auto keep = [&](auto&& admitted) {
        for (const CatalogRow& row : rows.rows()) {
            if (admitted(row))
                scope.rows.push_back(&row);
        }
    };
    switch (selection.kind()) {
    case SidebarSelection::Kind::all:
        keep([](const CatalogRow&) { return true; });
        break;
    case SidebarSelection::Kind::recent: {
        const std::optional<qint64> cutoff = recentCutoff();
        keep([&cutoff](const CatalogRow& row) { return cutoff && row.creationMSecs >= *cutoff; });
        break;
    }
    case SidebarSelection::Kind::favorites:
        keep([](const CatalogRow& row) { return row.isFavorite; });
        break;
    case SidebarSelection::Kind::library:
        for (const Library* library : m_libraries) {
            if (library->persistentModelID() != selection.libraryIdentifier())
                continue;
            // The library's own order; a member not in the loaded list gets a row of its own.
            for (Object3D* object : library->objects()) {
                if (const CatalogRow* listed = rows.row(object)) {
                    scope.rows.push_back(listed);
                } else {
                    scope.extra.emplace_back();
                    m_rows.copy(object, scope.extra.back());
                    scope.rows.push_back(&scope.extra.back());
                }
            }
            break;
        }
        break;
    case SidebarSelection::Kind::fileType:
        keep([format = selection.format()](const CatalogRow& row) { return row.format == format; });
        break;
    case SidebarSelection::Kind::tag: {
        // A row carries the tag when one of its tags has the selection's key: the rows' own
        // table of keys answers, no tag of 100,000 rows folded again.
        const std::optional<int> key = rows.tagKeyID(selection.tagText());
        if (!key)
            break;
        const std::vector<int>& keyIDs = rows.tagKeyIDs();
        keep([&keyIDs, key = *key](const CatalogRow& row) {
            return std::any_of(row.tagIDs.cbegin(), row.tagIDs.cend(), [&](int id) { return keyIDs[size_t(id)] == key; });
        });
        break;
    }
    case SidebarSelection::Kind::orphaned: {
        const LibraryMembership members = libraryMembers();
        keep([&members](const CatalogRow& row) { return !members.contains(row); });
        break;
    }
    case SidebarSelection::Kind::missingFiles:
        keep([this](const CatalogRow& row) { return CatalogRows::insightOf(row, m_insights)->isMissing(); });
        break;
    case SidebarSelection::Kind::probableDuplicates: {
        const QSet<PersistentIdentifier> duplicates = counts().probableDuplicates;
        if (!duplicates.isEmpty()) {
            keep([&duplicates](const CatalogRow& row) {
                return duplicates.contains(row.object->persistentModelID());
            });
        }
        break;
    }
    }
    if (m_searchResultIdentifiers) {
        // Each row remembers its answer for the current result: a new result marks the rows it
        // names (fewer look-ups than asking for every row), and a recompute after a save looks
        // up only the objects copied again.
        if (m_rowsMarkedForSearch != m_searchResultsGeneration) {
            for (const CatalogRow& row : rows.rows()) {
                row.searchGeneration = m_searchResultsGeneration;
                row.matchesSearch = false;
            }
            for (const QString& identifier : *m_searchResultIdentifiers)
                rows.forEachRowWithSearchIdentifier(identifier, [](const CatalogRow& row) { row.matchesSearch = true; });
            m_rowsMarkedForSearch = m_searchResultsGeneration;
        }
        std::vector<const CatalogRow*> found;
        for (const CatalogRow* row : scope.rows) {
            if (row->searchGeneration != m_searchResultsGeneration) {
                row->matchesSearch = m_searchResultIdentifiers->contains(row->searchIdentifier);
                row->searchGeneration = m_searchResultsGeneration;
            }
            if (row->matchesSearch)
                found.push_back(row);
        }
        scope.rows = std::move(found);
    }
    return scope;
}

QList<Object3D*> CatalogSnapshot::scopedObjects() const
{
    const ScopeRows scope = scopeRows(m_selectedSidebarItem);
    QList<Object3D*> objects;
    objects.reserve(qsizetype(scope.rows.size()));
    for (const CatalogRow* row : scope.rows)
        objects.append(row->object);
    return objects;
}

QList<Object3D*> CatalogSnapshot::computeFilteredObjects() const
{
    ScopeRows scope = scopeRows(m_selectedSidebarItem);
    std::vector<const CatalogRow*>& list = scope.rows;
    if (m_selectedFormatFilter) {
        const ModelFileFormat::Case format = *m_selectedFormatFilter;
        list.erase(std::remove_if(list.begin(), list.end(), [format](const CatalogRow* row) { return row->format != format; }),
                   list.end());
    }

    // One sort row per object with what its order compares; then a stable sort.
    struct Row {
        const CatalogRow* row;
        int nameRank;
        qint64 key;
    };
    std::vector<Row> rows(list.size());
    if (list.size() > 1) {
        const std::vector<int>& ranks = m_rows.nameRanks(m_textOrder.standard());
        const CatalogRow* first = m_rows.rows().empty() ? nullptr : &m_rows.rows().front();
        bool ranked = scope.extra.empty();
        for (size_t i = 0; i < list.size(); ++i) {
            rows[i] = Row{list[i], 0, 0};
            if (ranked)
                rows[i].nameRank = ranks[size_t(list[i] - first)];
        }
        if (!ranked) {
            // Members outside the loaded list: rank these names among themselves.
            QSet<QString> names;
            for (const CatalogRow* row : list)
                names.insert(row->name);
            const QHash<QString, int> nameRanks = rankTexts(names, m_textOrder.standard());
            for (Row& row : rows)
                row.nameRank = nameRanks.value(row.row->name);
        }
    } else if (list.size() == 1) {
        rows[0] = Row{list[0], 0, 0};
    }

    // Each order's key is put in the sort row first, so comparisons never leave the array.
    const auto byKeyThenName = [](const Row& a, const Row& b) {
        return a.key != b.key ? a.key < b.key : a.nameRank < b.nameRank;
    };
    const auto byKey = [](const Row& a, const Row& b) { return a.key < b.key; };
    switch (m_sortOrder) {
    case CatalogSortOrder::name: {
        // Ranks are small numbers (at most one per row): counted into place in two passes, in
        // the order met, which is what a stable sort by rank gives without its comparisons.
        int highest = -1;
        for (const Row& row : rows)
            highest = std::max(highest, row.nameRank);
        std::vector<qsizetype> place(size_t(highest + 2), 0);
        for (const Row& row : rows)
            ++place[size_t(row.nameRank) + 1];
        for (size_t rank = 1; rank < place.size(); ++rank)
            place[rank] += place[rank - 1];
        std::vector<Row> ordered(rows.size());
        for (const Row& row : rows)
            ordered[size_t(place[size_t(row.nameRank)]++)] = row;
        rows.swap(ordered);
        break;
    }
    case CatalogSortOrder::dateAdded: // newest first
        for (Row& row : rows)
            row.key = descendingKey(row.row->creationMSecs);
        std::stable_sort(rows.begin(), rows.end(), byKey);
        break;
    case CatalogSortOrder::dateCreated: // newest first, undated last
        for (Row& row : rows)
            row.key = descendingKey(row.row->fileCreationMSecs);
        std::stable_sort(rows.begin(), rows.end(), byKey);
        break;
    case CatalogSortOrder::rating: // highest first, then by name
        for (Row& row : rows)
            row.key = descendingKey(row.row->rating);
        std::stable_sort(rows.begin(), rows.end(), byKeyThenName);
        break;
    case CatalogSortOrder::tags: {
        // Tags ranked once in the standard order; an object's first tag is the earliest of its
        // smallest-ranked tags. Untagged objects take a rank after every tag.
        const QStringList& texts = m_rows.tagTexts();
        std::vector<char> present(size_t(texts.size()), 0);
        for (const Row& row : rows) {
            for (int id : row.row->tagIDs)
                present[size_t(id)] = 1;
        }
        QSet<QString> distinct;
        for (size_t id = 0; id < present.size(); ++id) {
            if (present[id])
                distinct.insert(texts[qsizetype(id)]);
        }
        const QHash<QString, int> textRanks = rankTexts(distinct, m_textOrder.standard());
        std::vector<int> tagRanks(present.size(), 0);
        for (size_t id = 0; id < present.size(); ++id) {
            if (present[id])
                tagRanks[id] = textRanks.value(texts[qsizetype(id)]);
        }
        for (Row& row : rows) {
            qint64 first = std::numeric_limits<qint64>::max();
            for (int id : row.row->tagIDs)
                first = std::min<qint64>(first, tagRanks[size_t(id)]);
            row.key = first;
        }
        std::stable_sort(rows.begin(), rows.end(), byKeyThenName);
        break;
    }
    }
    QList<Object3D*> sorted;
    sorted.reserve(qsizetype(rows.size()));
    for (const Row& row : rows)
        sorted.append(row.row->object);
    return sorted;
}

bool CatalogSnapshot::isOrderedBeforeByTags(const Object3D& a, const Object3D& b) const
{
    const QCollator& collator = m_textOrder.standard();
    const auto firstTag = [&collator](const Object3D& object) -> std::optional<QString> {
        std::optional<QString> first;
        for (const QString& tag : object.tags()) {
            if (!first || collator.compare(tag, *first) < 0)
                first = tag;
        }
        return first;
    };
    const std::optional<QString> tagA = firstTag(a);
    const std::optional<QString> tagB = firstTag(b);
    if (tagA && !tagB)
        return true;
    if (!tagA && tagB)
        return false;
    if (tagA && tagB) {
        const int order = collator.compare(*tagA, *tagB);
        if (order != 0)
            return order < 0;
    }
    return collator.compare(a.name(), b.name()) < 0;
}

QList<ModelFileFormat> CatalogSnapshot::availableFormats() const
{
    // Every object's format, with no search narrowing them: the counts have them.
    if (m_selectedSidebarItem.kind() == SidebarSelection::Kind::all && !m_searchResultIdentifiers)
        return counts().formats;
    std::array<bool, ModelFileFormat::other + 1> present{};
    for (const CatalogRow* row : scopeRows(m_selectedSidebarItem).rows)
        present[row->format] = true;
    QList<ModelFileFormat> formats;
    for (ModelFileFormat format : ModelFileFormat::allCases()) {
        if (present[format])
            formats.append(format);
    }
    return formats;
}

// Sidebar ---------------------------------------------------------------------------------------

QString CatalogSnapshot::selectionTitle() const
{
    switch (m_selectedSidebarItem.kind()) {
    case SidebarSelection::Kind::all:
        return AppResources::text("Tous les objets");
    case SidebarSelection::Kind::recent:
        return AppResources::text("Importations récentes");
    case SidebarSelection::Kind::favorites:
        return AppResources::text("Favoris");
    case SidebarSelection::Kind::orphaned:
        return AppResources::text("Fichiers sans bibliothèque");
    case SidebarSelection::Kind::missingFiles:
        return AppResources::text("Fichiers introuvables");
    case SidebarSelection::Kind::probableDuplicates:
        return AppResources::text("Doublons probables");
    case SidebarSelection::Kind::fileType:
        return m_selectedSidebarItem.format().displayName();
    case SidebarSelection::Kind::tag:
        return m_selectedSidebarItem.tagText();
    case SidebarSelection::Kind::library:
        for (const Library* library : m_libraries) {
            if (library->persistentModelID() == m_selectedSidebarItem.libraryIdentifier())
                return library->name();
        }
        return AppResources::text("Bibliothèque");
    }
    return {};
}

void CatalogSnapshot::restoreSidebarSelection(const SidebarSelection& selection)
{
    if (selection.kind() == SidebarSelection::Kind::library) {
        const bool listed = std::any_of(m_libraries.cbegin(), m_libraries.cend(), [&](const Library* library) {
            return library->persistentModelID() == selection.libraryIdentifier();
        });
        setSelectedSidebarItem(listed ? selection : SidebarSelection::all());
        return;
    }
    setSelectedSidebarItem(selection);
}

// Search and counts ---------------------------------------------------------------------------

void CatalogSnapshot::revealObject(Object3D* object)
{
    if (!object || filteredObjects().contains(object))
        return;
    if (!m_searchText.isEmpty())
        updateSearch(QString());
    if (m_selectedFormatFilter && *m_selectedFormatFilter != object->fileFormat())
        setSelectedFormatFilter(std::nullopt);
    if (!computeFilteredObjects().contains(object))
        setSelectedSidebarItem(SidebarSelection::all());
}

void CatalogSnapshot::searchWholeCatalogue(const QString& text)
{
    setSelectedFormatFilter(std::nullopt);
    setSelectedSidebarItem(SidebarSelection::all());
    updateSearch(text);
}

void CatalogSnapshot::updateSearch(const QString& text)
{
    setSearchText(text);
    ++m_searchGeneration; // drops the answer of a search already asked
    m_searchDelay.stop();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        setSearchResultIdentifiers(std::nullopt);
        setIsSearchPending(false);
        return;
    }
    m_pendingQuery = trimmed;
    setIsSearchPending(true);
    m_searchDelay.start();
}

void CatalogSnapshot::runPendingSearch()
{
    const quint64 generation = m_searchGeneration;
    m_searchIndex.search(m_pendingQuery).then(this, [this, generation](const QStringList& identifiers) {
        if (generation != m_searchGeneration)
            return;
        setSearchResultIdentifiers(QSet<QString>(identifiers.cbegin(), identifiers.cend()));
        setIsSearchPending(false);
    });
}

QStringList CatalogSnapshot::allTagNames() const
{
    if (m_cachedAllTags)
        return *m_cachedAllTags;
    QSet<QString> names;
    for (const Tag* tag : m_tagDefinitions)
        names.insert(tag->name());
    // The rows' tags by their numbers in the table of tag texts: each text met once.
    const CatalogRows& rows = currentRows();
    std::vector<char> used(size_t(rows.tagTexts().size()), 0);
    for (const CatalogRow& row : rows.rows()) {
        for (int id : row.tagIDs)
            used[size_t(id)] = 1;
    }
    for (size_t id = 0; id < used.size(); ++id) {
        if (used[id])
            names.insert(rows.tagTexts()[qsizetype(id)]);
    }
    QStringList sorted(names.cbegin(), names.cend());
    const QCollator& collator = m_textOrder.caseInsensitive();
    // Forms equal but for case stand in a fixed order (capitals first), so the one a list shows
    // for them does not change from one reload to the next.
    std::sort(sorted.begin(), sorted.end(), [&collator](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    m_cachedAllTags = sorted;
    return sorted;
}

QString CatalogSnapshot::duplicateKey(const Object3D& object)
{
    return duplicateKey(object.name(), object.fileExtension(), object.fileSize());
}

QString CatalogSnapshot::duplicateKey(const QString& name, const QString& fileExtension, qint64 fileSize)
{
    return name.trimmed().toLower() + QLatin1Char('|') + fileExtension.toLower() + QLatin1Char('|')
        + QString::number(fileSize);
}

CatalogCounts CatalogSnapshot::counts() const
{
    const qsizetype tagCount = m_tagDefinitions.size();
    if (m_countsCache && m_countsCache->revision == m_catalogRevision && m_countsCache->tagCount == tagCount)
        return m_countsCache->counts;

    const CatalogRows& rows = currentRows();
    CatalogCounts counts;
    counts.total = qsizetype(rows.rows().size());
    const std::optional<qint64> cutoff = recentCutoff();
    const LibraryMembership members = libraryMembers();
    // Which rows belong to no library changes only with the list or the membership read from
    // the store: a value edit reuses the last count instead of looking every row up again.
    const bool orphansKnown = members.storedKeys && m_orphans && m_orphans->memberKeys == members.storedKeys
        && m_orphans->listInputs == rows.duplicateInputs();
    // Objects count the numbers of their tags' keys, each once.
    const std::vector<int>& keyIDs = rows.tagKeyIDs();
    std::vector<qsizetype> keyCounts(size_t(rows.tagKeys().size()), 0);
    std::array<qsizetype, ModelFileFormat::other + 1> byFormat{};
    std::vector<int> counted;
    // The missing flag of an object with an insight is the insight's; of one without, the
    // device's, counted after the rows from the few flagged identifiers (the rows' own table
    // finds them, no identifier of 100,000 hashed again). No insight is made here.
    const auto insightOf = [&](const CatalogRow& row) -> const ObjectInsight* {
        if (!row.insight)
            row.insight = const_cast<ObjectInsight*>(m_insights.existingInsight(*row.object));
        return row.insight;
    };
    for (const CatalogRow& row : rows.rows()) {
        ++byFormat[row.format];
        counted.clear();
        for (int id : row.tagIDs) {
            const int key = keyIDs[size_t(id)];
            if (std::find(counted.cbegin(), counted.cend(), key) == counted.cend()) {
                counted.push_back(key);
                ++keyCounts[size_t(key)];
            }
        }
        if (!orphansKnown && !members.contains(row))
            ++counts.orphaned;
        if (const ObjectInsight* insight = insightOf(row); insight && insight->isMissing())
            ++counts.missing;
        if (cutoff && row.creationMSecs >= *cutoff)
            ++counts.recent;
        if (row.isFavorite)
            ++counts.favorites;
    }
    if (orphansKnown)
        counts.orphaned = m_orphans->count;
    else if (members.storedKeys)
        m_orphans = OrphansCache{members.storedKeys, rows.duplicateInputs(), counts.orphaned};
    for (const QString& identifier : m_deviceFiles.missingSearchIdentifiers()) // each once
        rows.forEachRowWithSearchIdentifier(identifier, [&](const CatalogRow& row) {
            if (!row.insight)
                ++counts.missing;
        });
    counts.probableDuplicates = probableDuplicates(rows);
    for (ModelFileFormat format : ModelFileFormat::allCases()) {
        if (byFormat[format] > 0) {
            counts.formats.append(format);
            counts.byFormat.insert(format, byFormat[format]);
        }
    }
    for (size_t key = 0; key < keyCounts.size(); ++key) {
        if (keyCounts[key] > 0)
            counts.byTag.insert(rows.tagKeys()[qsizetype(key)], keyCounts[key]);
    }
    // One row per tag whatever the case of its forms, as the badge counts them all: named as
    // its record when it has one, else by its first form in the names' order.
    QHash<QString, QString> recordNames; // walked backwards: the first record of a form wins
    for (auto tag = m_tagDefinitions.crbegin(); tag != m_tagDefinitions.crend(); ++tag)
        recordNames.insert(Tag::nameKey((*tag)->name()), (*tag)->name());
    QSet<QString> listed;
    for (const QString& name : allTagNames()) {
        const QString key = Tag::nameKey(name);
        if (counts.byTag.contains(key) && !listed.contains(key)) {
            listed.insert(key);
            counts.tagsInUse.append(recordNames.value(key, name));
        }
    }
    counts.byLibrary = librarySizes();
    m_countsCache = CountsCache{m_catalogRevision, tagCount, counts};
    return counts;
}

QSet<PersistentIdentifier> CatalogSnapshot::probableDuplicates(const CatalogRows& rows) const
{
    // They change only with a name, an extension or a size, or with the list.
    if (m_duplicates && m_duplicates->first == rows.duplicateInputs())
        return m_duplicates->second;
    // Only objects that share a size and the hash of their key can be duplicates: keys are
    // compared for those alone (a row keeps the hash of its key until it is copied again).
    struct Sized {
        qint64 fileSize;
        size_t keyHash;
        const CatalogRow* row;
        bool operator<(const Sized& other) const
        {
            return fileSize != other.fileSize ? fileSize < other.fileSize : keyHash < other.keyHash;
        }
    };
    std::vector<Sized> sized;
    sized.reserve(rows.rows().size());
    // Rows prepared with the list come in that order already.
    const std::vector<qint32>& sizeOrder = rows.sizeOrder();
    const auto keyHashed = [](const CatalogRow& row) {
        if (!row.hasDuplicateKeyHash) {
            row.duplicateKeyHash = qHash(duplicateKey(row.name, row.fileExtension, row.fileSize));
            row.hasDuplicateKeyHash = true;
        }
        return Sized{row.fileSize, row.duplicateKeyHash, &row};
    };
    for (qint32 index : sizeOrder)
        sized.push_back(keyHashed(rows.rows()[size_t(index)]));
    if (sizeOrder.empty()) {
        for (const CatalogRow& row : rows.rows())
            if (row.fileSize > 0)
                sized.push_back(keyHashed(row));
    }
    QSet<PersistentIdentifier> duplicates;
    if (sizeOrder.empty())
        std::sort(sized.begin(), sized.end());
    for (size_t start = 0, end = 0; start < sized.size(); start = end) {
        end = start + 1;
        while (end < sized.size() && !(sized[start] < sized[end]))
            ++end;
        if (end - start < 2)
            continue;
        // Rows of one size and hash: those whose keys are equal are duplicates of each other.
        QHash<QString, const CatalogRow*> firstWithKey;
        for (size_t i = start; i < end; ++i) {
            const CatalogRow* row = sized[i].row;
            const QString key = duplicateKey(row->name, row->fileExtension, row->fileSize);
            const auto entry = firstWithKey.constFind(key);
            if (entry == firstWithKey.constEnd()) {
                firstWithKey.insert(key, row);
            } else {
                duplicates.insert((*entry)->object->persistentModelID());
                duplicates.insert(row->object->persistentModelID());
            }
        }
    }
    m_duplicates.emplace(rows.duplicateInputs(), duplicates);
    return duplicates;
}

// Reload and save -----------------------------------------------------------------------------

void CatalogSnapshot::noteStoreChanges(const ContextChanges& changes)
{
    m_rows.invalidate(changes);
    // The libraries' membership is read from the store again only when a change may have
    // moved it: a value edit of objects (a favourite, another computer's print) leaves it.
    if (mayChangeMembership(changes)) {
        m_storedMemberKeys.reset();
        m_storedLibrarySizes.reset();
    }
    if (isLoadingObjects()) {
        m_storeChangedWhileLoading = true;
        // The rows being prepared on the worker may hold these objects as they were.
        changes.forEachIdentifier([this](const PersistentIdentifier& identifier) {
            if (identifier.entityName == QLatin1String(Object3D::entityName))
                m_changedWhileLoading.insert(identifier.primaryKey);
        });
    }
    if (m_objectListStale)
        return;
    const auto isObject = [](const PersistentIdentifier& identifier) {
        return identifier.entityName == QLatin1String(Object3D::entityName);
    };
    m_objectListStale = std::any_of(changes.inserted.cbegin(), changes.inserted.cend(), isObject)
        || std::any_of(changes.deleted.cbegin(), changes.deleted.cend(), isObject)
        || std::any_of(changes.updated.cbegin(), changes.updated.cend(), [&isObject](const ContextChanges::Update& update) {
               return isObject(update.identifier) && update.properties.contains(QLatin1String("name"));
           });
}

void CatalogSnapshot::noteMergedChanges(const ContextChanges& changes)
{
    const QLatin1String objectEntity(Object3D::entityName);
    for (const PersistentIdentifier& identifier : changes.inserted) {
        if (identifier.entityName == objectEntity) {
            m_merged.objects.insert(identifier.primaryKey);
            m_merged.objectList = true;
        }
    }
    for (const ContextChanges::Update& update : changes.updated) {
        if (update.identifier.entityName == objectEntity) {
            m_merged.objects.insert(update.identifier.primaryKey);
            m_merged.objectList = m_merged.objectList || update.properties.contains(QLatin1String("name"));
        }
    }
    QSet<qint64> deleted;
    for (const PersistentIdentifier& identifier : changes.deleted) {
        if (identifier.entityName != objectEntity)
            continue;
        m_merged.objectList = true;
        m_merged.objects.remove(identifier.primaryKey);
        deleted.insert(identifier.primaryKey);
    }
    // Their identifiers, while the rows still hold them, so the search index can forget them.
    if (!deleted.isEmpty())
        for (const CatalogRow& row : m_rows.rows())
            if (deleted.contains(row.key))
                m_merged.deletedObjects.append(row.searchIdentifier);
    changes.forEachIdentifier([this](const PersistentIdentifier& identifier) {
        m_merged.libraries = m_merged.libraries || identifier.entityName == QLatin1String(Library::entityName);
        m_merged.tags = m_merged.tags || identifier.entityName == QLatin1String(Tag::entityName);
    });
    noteStoreChanges(changes);
}

void CatalogSnapshot::takeMergedChanges()
{
    if (!m_merged.any())
        return;
    MergedChanges merged = std::exchange(m_merged, {});
    if (merged.libraries)
        reloadLibraries();
    if (merged.tags)
        reloadTags();
    if (!merged.deletedObjects.isEmpty())
        m_searchIndex.remove(merged.deletedObjects);
    // A list still loading takes the changes in when it comes (they were watched). A list to
    // fetch again (objects came or went) is read on a worker and taken in a few milliseconds a
    // turn, the list shown staying until then: a large catalogue's fetch would hold the window.
    const bool inBackground = isLoadingObjects()
        || (m_objectListStale && m_hasFetchedObjects && !m_modelContext.hasChanges());
    if (inBackground) {
        m_afterLoading.reloaded = m_afterLoading.reloaded || merged.objectList;
        m_afterLoading.objects.unite(merged.objects);
        if (!isLoadingObjects())
            loadObjectsInBackground();
        return;
    }
    reloadObjects(); // refetches only when the list changed; otherwise the changed rows and a new revision
    if (merged.objectList)
        emit reloaded();
    indexMerged(merged.objects);
}

void CatalogSnapshot::indexMerged(const QSet<qint64>& objects)
{
    // A few objects are indexed one by one; a join's worth, the index is brought in line at once.
    if (objects.size() > 1000) {
        m_searchIndex.reindex(m_modelContext);
        return;
    }
    if (objects.isEmpty())
        return;
    for (Object3D* object : std::as_const(m_objects))
        if (objects.contains(object->primaryKey()))
            m_searchIndex.index(*object);
}

void CatalogSnapshot::announceObjectsLoaded()
{
    emit objectsLoaded();
    // What merges brought while the list loaded.
    const AfterLoading after = std::exchange(m_afterLoading, {});
    if (after.reloaded)
        emit reloaded();
    indexMerged(after.objects);
}

void CatalogSnapshot::reloadObjects()
{
    m_cachedAllTags.reset();
    // The list is fetched again only when the store may hold another one: objects added,
    // deleted or renamed since the last fetch, or changes not saved yet. Value edits reach
    // the views through the revision bump, without sorting the whole catalogue again.
    if (!m_objectListStale && m_hasFetchedObjects && !m_modelContext.hasChanges()) {
        bumpRevision();
        // A save lands every few seconds on a large catalogue: the few insights shown are
        // refreshed, without a walk over every object on the GUI thread.
        m_insights.refreshMissingFlags(
            m_objects, [this](const PersistentIdentifier& identifier) -> const Object3D* { return objectsByID().value(identifier); },
            m_deviceFiles);
        return;
    }
    ++m_objectFetches;
    const bool wasLoading = isLoadingObjects();
    m_loadingObjects = 0; // a background fetch still running is dropped when it comes
    takeFetchedObjects(CatalogFetches::objectsByName(m_modelContext));
    if (wasLoading)
        announceObjectsLoaded();
}

void CatalogSnapshot::takeFetchedObjects(const Result<QList<Object3D*>, PersistenceError>& fetched,
                                         std::optional<CatalogRows> preparedRows)
{
    if (fetched && preparedRows) {
        // The rows made on the worker are taken as they are, not copied again from the records.
        m_objects = *fetched;
        m_rows.attach(std::move(*preparedRows), m_objects, m_changedWhileLoading);
        m_objectsByIDPending = m_objects; // shared, not copied
        emit objectsChanged();
    } else if (fetched) {
        setObjects(*fetched);
    }
    m_changedWhileLoading.clear();
    if (fetched) {
        m_objectsByIDPending = m_objects; // an unchanged list too: the records may be new ones
        m_objectListStale = false;
        m_hasFetchedObjects = true;
    } else {
        // The previous list stays: an empty catalogue is never shown as if it were real.
        m_status.setLastError(fetched.error());
    }
    bumpRevision();
    m_insights.refreshMissingFlags(m_objects, m_deviceFiles);
}

void CatalogSnapshot::loadObjectsInBackground()
{
    m_cachedAllTags.reset();
    const quint64 fetch = ++m_objectFetches;
    m_loadingObjects = fetch;
    m_storeChangedWhileLoading = false;
    // Saves and merges of the shared context from now on are read again when the rows come.
    const quint64 watch = m_modelContext.watchChanges();
    ModelContainer* store = &m_modelContext.container();
    using Read = std::shared_ptr<Result<CatalogFetches::ReadObjects, PersistenceError>>;
    // As the application quits, the read stops: nobody will show what it reads.
    BackgroundTask::run(WorkPools::general(),
                        [store] { return CatalogFetches::readObjectsForCatalogue(*store, WorkPools::quitting()); })
        .then(this, [this, fetch, watch](const Read& read) {
            // A turn of its own: a read over before the continuation was attached runs it at
            // once, inside the call that asked.
            QMetaObject::invokeMethod(
                this,
                [this, fetch, watch, read] {
                    if (m_loadingObjects != fetch) {
                        // A reload took over meanwhile.
                        m_modelContext.stopWatchingChanges(watch);
                        return;
                    }
                    if (!*read && (*read).error().isCancellation()) {
                        // The application quits: nothing more is read.
                        m_loadingObjects = 0;
                        m_modelContext.stopWatchingChanges(watch);
                        return;
                    }
                    if (!*read) {
                        m_loadingObjects = 0;
                        m_cachedAllTags.reset();
                        m_modelContext.stopWatchingChanges(watch);
                        takeFetchedObjects(CatalogFetches::objectsByName(m_modelContext));
                        announceObjectsLoaded();
                        return;
                    }
                    auto fetched = std::make_shared<FetchedObjects>(FetchedObjects{
                        RowAdoption(std::move((*read)->rows), watch), std::move((*read)->catalogRows),
                        std::move((*read)->memberKeys), std::move((*read)->librarySizes)});
                    adoptFetchedObjects(fetch, std::move(fetched));
                },
                Qt::QueuedConnection);
        });
}

void CatalogSnapshot::adoptFetchedObjects(quint64 fetch, std::shared_ptr<FetchedObjects> fetched)
{
    if (m_loadingObjects != fetch) {
        // A reload took over: the records made so far stay the context's own.
        m_modelContext.stopWatchingChanges(fetched->adoption.watch());
        return;
    }
    // Making 100,000 records takes tens of milliseconds: done a few at a time, so the window
    // paints and answers between the turns.
    constexpr qsizetype rowsPerStep = 512;
    constexpr qint64 turnMilliseconds = 8;
    if (!fetched->adoption.isComplete()) {
        QElapsedTimer clock;
        clock.start();
        while (m_modelContext.adoptSomeRows(fetched->adoption, rowsPerStep) && clock.elapsed() < turnMilliseconds) {
        }
        // Taking them in is a turn of its own.
        QMetaObject::invokeMethod(this, [this, fetch, fetched] { adoptFetchedObjects(fetch, fetched); }, Qt::QueuedConnection);
        return;
    }
    m_loadingObjects = 0;
    m_cachedAllTags.reset();
    if (!m_storeChangedWhileLoading) {
        // The membership read with the rows holds: nothing was saved or merged since.
        m_storedMemberKeys = std::move(fetched->memberKeys);
        m_storedLibrarySizes = std::move(fetched->librarySizes);
    }
    takeFetchedObjects(CatalogFetches::asObjects(m_modelContext.finishAdoption(fetched->adoption)),
                       std::move(fetched->catalogRows));
    announceObjectsLoaded();
}

void CatalogSnapshot::reloadLibraries()
{
    auto fetched = CatalogFetches::librariesByName(m_modelContext);
    if (fetched)
        setLibraries(*fetched);
    else
        m_status.setLastError(fetched.error());
    bumpRevision();
    if (m_selectedSidebarItem.kind() == SidebarSelection::Kind::library) {
        const bool listed = std::any_of(m_libraries.cbegin(), m_libraries.cend(), [this](const Library* library) {
            return library->persistentModelID() == m_selectedSidebarItem.libraryIdentifier();
        });
        if (!listed)
            setSelectedSidebarItem(SidebarSelection::all());
    }
}

void CatalogSnapshot::reloadTags()
{
    m_cachedAllTags.reset();
    auto fetched = CatalogFetches::tagsByName(m_modelContext);
    if (fetched)
        setTagDefinitions(*fetched);
    else
        m_status.setLastError(fetched.error());
}

void CatalogSnapshot::reloadAll()
{
    m_storedMemberKeys.reset();
    m_storedLibrarySizes.reset();
    // Also what other connections wrote (a restored backup, an imported sync): fetched anew.
    m_objectListStale = true;
    reloadObjects();
    reloadLibraries();
    reloadTags();
    emit reloaded();
    m_searchIndex.reindex(m_modelContext);
}

bool CatalogSnapshot::save(bool bumpingRevision)
{
    const auto saved = m_modelContext.save();
    if (!saved)
        m_status.setLastError(saved.error());
    // A failed save leaves its changes pending in the context every window shares: the state
    // says so until a save goes through.
    setHasUnsavedChanges(!saved);
    if (bumpingRevision)
        bumpRevision();
    return bool(saved);
}

bool CatalogSnapshot::saveEdit()
{
    if (save(true))
        return true;
    const std::optional<OperationError> error = m_status.lastError();
    m_modelContext.rollback();
    setHasUnsavedChanges(false);
    reloadObjects();
    reloadLibraries();
    reloadTags();
    m_status.setLastError(error);
    return false;
}

// Membership ----------------------------------------------------------------------------------

QList<Object3D*> CatalogSnapshot::objectsWithSearchIdentifier(const QString& identifier) const
{
    QList<Object3D*> found;
    currentRows().forEachRowWithSearchIdentifier(identifier, [&found](const CatalogRow& row) { found.append(row.object); });
    return found;
}

const ObjectsByIdentifier& CatalogSnapshot::objectsByID() const
{
    if (m_objectsByIDPending) {
        m_objectsByID = ObjectsByIdentifier(*m_objectsByIDPending);
        m_objectsByIDPending.reset();
    }
    return m_objectsByID;
}

bool CatalogSnapshot::isPresent(const Object3D* object) const
{
    return object && objectsByID().contains(object->persistentModelID());
}

QList<Object3D*> CatalogSnapshot::presentObjects(const QList<Object3D*>& objects) const
{
    QList<Object3D*> kept;
    kept.reserve(objects.size());
    for (Object3D* object : objects) {
        if (isPresent(object))
            kept.append(object);
    }
    return kept;
}

bool CatalogSnapshot::isListed(const Library* library) const
{
    if (!library)
        return false;
    const PersistentIdentifier identifier = library->persistentModelID();
    return std::any_of(m_libraries.cbegin(), m_libraries.cend(),
                       [&identifier](const Library* listed) { return listed->persistentModelID() == identifier; });
}

void CatalogSnapshot::appendTagDefinition(Tag* tag)
{
    m_cachedAllTags.reset();
    m_tagDefinitions.append(tag);
    emit tagDefinitionsChanged();
}
