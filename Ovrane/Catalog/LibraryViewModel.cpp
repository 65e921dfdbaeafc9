#include "Catalog/LibraryViewModel.h"

#include "Catalog/CatalogFetches.h"
#include "FileAccess/DeviceFileStore.h"
#include "Insights/ObjectInsightsStore.h"
#include "Persistence/ModelContext.h"
#include "Resources/AppResources.h"
#include "Services/SearchIndexing.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/Tag.h"

#include <QCollatorSortKey>
#include <QDateTime>
#include <QFuture>

#include <algorithm>
#include <limits>
#include <numeric>

// Name ranks of the objects met so far: objects whose names are equal in the name order share
// a rank, so sorting by rank is the name order and keeps the tie rules of a stable sort. Each
// entry keeps the name it was ranked under; a renamed or new object makes the table be built
// again, so the ranks never go stale.
struct LibraryViewModel::NameRanks {
    struct Entry {
        QString name;
        int rank = 0;
    };
    QHash<const Object3D*, Entry> entries;
};

namespace {

// Stores the value and signals only when it differs from the stored one.
template <class T, class Signal>
void assign(LibraryViewModel* state, T& field, const T& value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    emit(state->*signal)();
}

// Seven calendar days before now.
QDateTime recentCutoff() { return QDateTime::currentDateTime().addDays(-7); }

// Ranks of texts under a collator: equal texts in that order share a rank.
QHash<QString, int> rankTexts(const QSet<QString>& texts, const QCollator& collator)
{
    std::vector<std::pair<QCollatorSortKey, QString>> keyed;
    keyed.reserve(size_t(texts.size()));
    for (const QString& text : texts)
        keyed.emplace_back(collator.sortKey(text), text);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    QHash<QString, int> ranks;
    ranks.reserve(qsizetype(keyed.size()));
    int rank = 0;
    for (size_t i = 0; i < keyed.size(); ++i) {
        if (i > 0 && keyed[i - 1].first.compare(keyed[i].first) != 0)
            ++rank;
        ranks.insert(keyed[i].second, rank);
    }
    return ranks;
}

} // namespace

LibraryViewModel::LibraryViewModel(ModelContext& modelContext, ObjectInsightsStore& insights, const Services& services,
                                   QObject* parent)
    : QObject(parent), m_modelContext(modelContext), m_insights(insights), m_services(services)
{
    Q_ASSERT(services.searchIndex && services.deviceFiles);
    m_searchDelay.setSingleShot(true);
    m_searchDelay.setInterval(searchDelayMilliseconds);
    connect(&m_searchDelay, &QTimer::timeout, this, &LibraryViewModel::runPendingSearch);
}

LibraryViewModel::~LibraryViewModel() = default;

// Observed fields -----------------------------------------------------------------------------

void LibraryViewModel::setObjects(const QList<Object3D*>& value)
{
    if (m_objects == value)
        return;
    m_objects = value;
    m_nameRanks.reset();
    emit objectsChanged();
}

void LibraryViewModel::setLibraries(const QList<Library*>& value)
{
    assign(this, m_libraries, value, &LibraryViewModel::librariesChanged);
}

void LibraryViewModel::setTagDefinitions(const QList<Tag*>& value)
{
    assign(this, m_tagDefinitions, value, &LibraryViewModel::tagDefinitionsChanged);
}

void LibraryViewModel::setSelectedSidebarItem(const SidebarSelection& value)
{
    assign(this, m_selectedSidebarItem, value, &LibraryViewModel::selectedSidebarItemChanged);
}

void LibraryViewModel::setSelectedObject(Object3D* value)
{
    assign(this, m_selectedObject, value, &LibraryViewModel::selectedObjectChanged);
}

void LibraryViewModel::setSelectedObjectIDs(const QSet<PersistentIdentifier>& value)
{
    assign(this, m_selectedObjectIDs, value, &LibraryViewModel::selectedObjectIDsChanged);
}

void LibraryViewModel::setLastSelectionAnchor(const std::optional<PersistentIdentifier>& value)
{
    assign(this, m_lastSelectionAnchor, value, &LibraryViewModel::lastSelectionAnchorChanged);
}

void LibraryViewModel::setLastError(std::optional<OperationError> value)
{
    m_lastError = std::move(value);
    emit lastErrorChanged();
}

void LibraryViewModel::setOperationNotice(const std::optional<OperationNotice>& value)
{
    m_operationNotice = value;
    emit operationNoticeChanged();
}

void LibraryViewModel::setIsAddingPrint(bool value)
{
    assign(this, m_isAddingPrint, value, &LibraryViewModel::isAddingPrintChanged);
}

void LibraryViewModel::setObjectsPendingRemoval(const QList<Object3D*>& value)
{
    assign(this, m_objectsPendingRemoval, value, &LibraryViewModel::objectsPendingRemovalChanged);
}

void LibraryViewModel::setSearchText(const QString& value)
{
    assign(this, m_searchText, value, &LibraryViewModel::searchTextChanged);
}

void LibraryViewModel::setSearchResultIdentifiers(const std::optional<QSet<QString>>& value)
{
    assign(this, m_searchResultIdentifiers, value, &LibraryViewModel::searchResultIdentifiersChanged);
}

void LibraryViewModel::setIsSearchPending(bool value)
{
    assign(this, m_isSearchPending, value, &LibraryViewModel::isSearchPendingChanged);
}

void LibraryViewModel::setSelectedFormatFilter(const std::optional<ModelFileFormat>& value)
{
    assign(this, m_selectedFormatFilter, value, &LibraryViewModel::selectedFormatFilterChanged);
}

void LibraryViewModel::setSortOrder(CatalogSortOrder value)
{
    assign(this, m_sortOrder, value, &LibraryViewModel::sortOrderChanged);
}

void LibraryViewModel::setDisplayMode(CatalogDisplayMode value)
{
    assign(this, m_displayMode, value, &LibraryViewModel::displayModeChanged);
}

void LibraryViewModel::setClassifyingObjectIDs(const QSet<PersistentIdentifier>& value)
{
    assign(this, m_classifyingObjectIDs, value, &LibraryViewModel::classifyingObjectIDsChanged);
}

void LibraryViewModel::setGeneratingSummaryObjectIDs(const QSet<PersistentIdentifier>& value)
{
    assign(this, m_generatingSummaryObjectIDs, value, &LibraryViewModel::generatingSummaryObjectIDsChanged);
}

void LibraryViewModel::setPreviousGeneratedSummaries(const QHash<PersistentIdentifier, QString>& value)
{
    assign(this, m_previousGeneratedSummaries, value, &LibraryViewModel::previousGeneratedSummariesChanged);
}

void LibraryViewModel::setCatalogRevision(qint64 value)
{
    assign(this, m_catalogRevision, value, &LibraryViewModel::catalogRevisionChanged);
}

void LibraryViewModel::setHasUnsavedChanges(bool value)
{
    assign(this, m_hasUnsavedChanges, value, &LibraryViewModel::hasUnsavedChangesChanged);
}

void LibraryViewModel::bumpRevision()
{
    ++m_catalogRevision;
    emit catalogRevisionChanged();
}

// Start-up ------------------------------------------------------------------------------------

void LibraryViewModel::startUp(const std::function<void(LibraryViewModel&)>& seedExampleLibrary)
{
    reloadObjects();
    reloadLibraries();
    reloadTags();
    if (seedExampleLibrary)
        seedExampleLibrary(*this);
    reloadObjects();
    reloadLibraries();
    reloadTags();
    QTimer::singleShot(startupReindexDelayMilliseconds, this, [this] { searchIndex().reindex(m_objects); });
}

void LibraryViewModel::restoreWindowState(const QString& sidebarJson, const std::optional<QString>& pendingOpenIdentifier,
                                          const QString& savedSearch)
{
    if (const std::optional<SidebarSelection> saved = SidebarSelection::fromJsonString(sidebarJson))
        restoreSidebarSelection(*saved);
    if (pendingOpenIdentifier) {
        const auto found = std::find_if(m_objects.cbegin(), m_objects.cend(), [&](const Object3D* object) {
            return object->searchIdentifier() == *pendingOpenIdentifier;
        });
        if (found != m_objects.cend())
            selectOnly(*found);
    }
    if (!savedSearch.isEmpty())
        updateSearch(savedSearch);
}

void LibraryViewModel::undoManagerDidChange(const QObject* manager)
{
    if (manager && manager == m_services.undoManager)
        reloadAll();
}

// The visible list ----------------------------------------------------------------------------

QList<Object3D*> LibraryViewModel::filteredObjects() const
{
    FilteredObjectsKey key{m_catalogRevision, m_selectedSidebarItem, m_selectedFormatFilter, m_sortOrder,
                           m_searchResultIdentifiers};
    if (m_filteredObjectsCache && m_filteredObjectsCache->first == key)
        return m_filteredObjectsCache->second;
    QList<Object3D*> list = computeFilteredObjects();
    m_filteredObjectsCache.emplace(std::move(key), list);
    return list;
}

bool LibraryViewModel::isInRecentScope(const Object3D& object, const QDateTime& cutoff) const
{
    return cutoff.isValid() && object.creationDate() >= cutoff;
}

QList<Object3D*> LibraryViewModel::recentObjects() const
{
    const QDateTime cutoff = recentCutoff();
    QList<Object3D*> recent;
    for (Object3D* object : m_objects) {
        if (isInRecentScope(*object, cutoff))
            recent.append(object);
    }
    return recent;
}

QSet<const Object3D*> LibraryViewModel::libraryMembers() const
{
    // Read from the libraries' side: the store keeps both sides of the relationship
    // consistent, and a few libraries are read at once where every object's own list would
    // take one query each.
    QSet<const Object3D*> members;
    for (const Library* library : m_libraries) {
        for (const Object3D* object : library->objects())
            members.insert(object);
    }
    return members;
}

QList<Object3D*> LibraryViewModel::scopeOf(const SidebarSelection& selection) const
{
    const auto keep = [this](auto&& admitted) {
        QList<Object3D*> kept;
        for (Object3D* object : m_objects) {
            if (admitted(*object))
                kept.append(object);
        }
        return kept;
    };
    switch (selection.kind()) {
    case SidebarSelection::Kind::all:
        return m_objects;
    case SidebarSelection::Kind::recent:
        return recentObjects();
    case SidebarSelection::Kind::favorites:
        return keep([](const Object3D& object) { return object.isFavorite(); });
    case SidebarSelection::Kind::library:
        for (const Library* library : m_libraries) {
            if (library->persistentModelID() == selection.libraryIdentifier())
                return library->objects();
        }
        return {};
    case SidebarSelection::Kind::fileType:
        return keep([format = selection.format()](const Object3D& object) { return object.fileFormat() == format; });
    case SidebarSelection::Kind::tag:
        return keep([&text = selection.tagText()](const Object3D& object) {
            const QStringList tags = object.tags();
            return std::any_of(tags.cbegin(), tags.cend(), [&text](const QString& tag) {
                return tag.compare(text, Qt::CaseInsensitive) == 0;
            });
        });
    case SidebarSelection::Kind::orphaned: {
        const QSet<const Object3D*> members = libraryMembers();
        return keep([&members](const Object3D& object) { return !members.contains(&object); });
    }
    case SidebarSelection::Kind::missingFiles:
        return keep([this](const Object3D& object) { return m_insights.insight(object)->isMissing(); });
    case SidebarSelection::Kind::probableDuplicates: {
        const QSet<PersistentIdentifier> duplicates = counts().probableDuplicates;
        return keep([&duplicates](const Object3D& object) { return duplicates.contains(object.persistentModelID()); });
    }
    }
    return {};
}

QList<Object3D*> LibraryViewModel::scopedObjects() const
{
    QList<Object3D*> scope = scopeOf(m_selectedSidebarItem);
    if (!m_searchResultIdentifiers)
        return scope;
    QList<Object3D*> found;
    for (Object3D* object : std::as_const(scope)) {
        if (m_searchResultIdentifiers->contains(object->searchIdentifier()))
            found.append(object);
    }
    return found;
}

std::vector<int> LibraryViewModel::nameRanks(const QList<Object3D*>& objects) const
{
    std::vector<int> ranks(size_t(objects.size()));
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool complete = bool(m_nameRanks);
        for (qsizetype i = 0; complete && i < objects.size(); ++i) {
            const auto found = m_nameRanks->entries.constFind(objects[i]);
            if (found == m_nameRanks->entries.constEnd() || found->name != objects[i]->name())
                complete = false;
            else
                ranks[size_t(i)] = found->rank;
        }
        if (complete)
            return ranks;
        // Rank every loaded object and these ones by their current names.
        QList<Object3D*> all = m_objects;
        QSet<const Object3D*> listed(m_objects.cbegin(), m_objects.cend());
        for (Object3D* object : objects) {
            if (!listed.contains(object))
                all.append(object);
        }
        std::vector<QCollatorSortKey> keys;
        keys.reserve(size_t(all.size()));
        QStringList names;
        names.reserve(all.size());
        for (const Object3D* object : std::as_const(all)) {
            names.append(object->name());
            keys.push_back(m_textOrder.standard().sortKey(names.back()));
        }
        std::vector<qsizetype> order(size_t(all.size()));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&keys](qsizetype a, qsizetype b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
        auto table = std::make_unique<NameRanks>();
        table->entries.reserve(all.size());
        int rank = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            if (i > 0 && keys[size_t(order[i - 1])].compare(keys[size_t(order[i])]) != 0)
                ++rank;
            table->entries.insert(all[order[i]], NameRanks::Entry{names[order[i]], rank});
        }
        m_nameRanks = std::move(table);
    }
    return ranks;
}

QList<Object3D*> LibraryViewModel::computeFilteredObjects() const
{
    QList<Object3D*> list = scopedObjects();
    if (m_selectedFormatFilter) {
        QList<Object3D*> kept;
        for (Object3D* object : std::as_const(list)) {
            if (object->fileFormat() == *m_selectedFormatFilter)
                kept.append(object);
        }
        list = std::move(kept);
    }
    if (list.size() < 2)
        return list;

    // One row per object with what its order compares, read once; then a stable sort.
    struct Row {
        Object3D* object;
        int nameRank;
        qint64 key;
    };
    const std::vector<int> ranks = nameRanks(list);
    std::vector<Row> rows(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        rows[size_t(i)] = Row{list[i], ranks[size_t(i)], 0};

    switch (m_sortOrder) {
    case CatalogSortOrder::name:
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.nameRank < b.nameRank; });
        break;
    case CatalogSortOrder::dateAdded:
        for (Row& row : rows)
            row.key = row.object->creationDate().toMSecsSinceEpoch();
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key > b.key; });
        break;
    case CatalogSortOrder::dateCreated:
        for (Row& row : rows) {
            const std::optional<QDateTime> date = row.object->fileCreationDate();
            row.key = date && date->isValid() ? date->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        }
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key > b.key; });
        break;
    case CatalogSortOrder::rating:
        for (Row& row : rows)
            row.key = row.object->rating();
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return a.key != b.key ? a.key > b.key : a.nameRank < b.nameRank;
        });
        break;
    case CatalogSortOrder::tags: {
        // Tags ranked once in the standard order; an object's first tag is the earliest of its
        // smallest-ranked tags. Untagged objects take a rank after every tag.
        QSet<QString> distinct;
        std::vector<QStringList> tags(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            tags[i] = rows[i].object->tags();
            for (const QString& tag : std::as_const(tags[i]))
                distinct.insert(tag);
        }
        const QHash<QString, int> tagRanks = rankTexts(distinct, m_textOrder.standard());
        for (size_t i = 0; i < rows.size(); ++i) {
            qint64 first = std::numeric_limits<qint64>::max();
            for (const QString& tag : std::as_const(tags[i]))
                first = std::min<qint64>(first, tagRanks.value(tag));
            rows[i].key = first;
        }
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return a.key != b.key ? a.key < b.key : a.nameRank < b.nameRank;
        });
        break;
    }
    }
    QList<Object3D*> sorted;
    sorted.reserve(qsizetype(rows.size()));
    for (const Row& row : rows)
        sorted.append(row.object);
    return sorted;
}

bool LibraryViewModel::isOrderedBeforeByTags(const Object3D& a, const Object3D& b) const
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

QList<ModelFileFormat> LibraryViewModel::availableFormats() const
{
    QSet<ModelFileFormat::Case> present;
    for (const Object3D* object : scopedObjects())
        present.insert(object->fileFormat());
    QList<ModelFileFormat> formats;
    for (ModelFileFormat format : ModelFileFormat::allCases()) {
        if (present.contains(format))
            formats.append(format);
    }
    return formats;
}

// Selection and sidebar -----------------------------------------------------------------------

QList<Object3D*> LibraryViewModel::selectedObjects() const
{
    QList<Object3D*> selected;
    for (const PersistentIdentifier& identifier : m_selectedObjectIDs) {
        if (Object3D* object = m_objectsByID.value(identifier))
            selected.append(object);
    }
    if (selected.size() > 1) {
        const QCollator& collator = m_textOrder.standard();
        std::sort(selected.begin(), selected.end(),
                  [&collator](const Object3D* a, const Object3D* b) { return collator.compare(a->name(), b->name()) < 0; });
    }
    return selected;
}

QList<Object3D*> LibraryViewModel::actionTargets(Object3D* object) const
{
    if (m_selectedObjectIDs.size() > 1 && m_selectedObjectIDs.contains(object->persistentModelID()))
        return selectedObjects();
    return {object};
}

void LibraryViewModel::toggleSelection(Object3D* object)
{
    const PersistentIdentifier identifier = object->persistentModelID();
    if (!m_selectedObjectIDs.remove(identifier))
        m_selectedObjectIDs.insert(identifier);
    emit selectedObjectIDsChanged();
    setSelectedObject(m_selectedObjectIDs.size() == 1 ? m_objectsByID.value(*m_selectedObjectIDs.cbegin()) : nullptr);
    setLastSelectionAnchor(identifier);
}

void LibraryViewModel::selectOnly(Object3D* object)
{
    const PersistentIdentifier identifier = object->persistentModelID();
    setSelectedObjectIDs({identifier});
    setSelectedObject(object);
    setLastSelectionAnchor(identifier);
}

void LibraryViewModel::extendSelection(Object3D* target, const QList<Object3D*>& list)
{
    const auto indexOf = [&list](const PersistentIdentifier& identifier) -> qsizetype {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i]->persistentModelID() == identifier)
                return i;
        }
        return -1;
    };
    const qsizetype anchor = m_lastSelectionAnchor ? indexOf(*m_lastSelectionAnchor) : -1;
    const qsizetype end = anchor < 0 ? -1 : indexOf(target->persistentModelID());
    if (end < 0) {
        selectOnly(target);
        return;
    }
    QSet<PersistentIdentifier> range;
    for (qsizetype i = std::min(anchor, end); i <= std::max(anchor, end); ++i)
        range.insert(list[i]->persistentModelID());
    setSelectedObjectIDs(range);
    setSelectedObject(range.size() == 1 ? target : nullptr);
}

void LibraryViewModel::selectAllVisibleObjects()
{
    const QList<Object3D*> visible = filteredObjects();
    QSet<PersistentIdentifier> all;
    all.reserve(visible.size());
    for (const Object3D* object : visible)
        all.insert(object->persistentModelID());
    setSelectedObjectIDs(all);
    setSelectedObject(all.size() == 1 ? visible.first() : nullptr);
    setLastSelectionAnchor(visible.isEmpty() ? std::nullopt
                                             : std::optional<PersistentIdentifier>(visible.last()->persistentModelID()));
}

QString LibraryViewModel::selectionTitle() const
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

void LibraryViewModel::restoreSidebarSelection(const SidebarSelection& selection)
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

void LibraryViewModel::updateSearch(const QString& text)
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

void LibraryViewModel::runPendingSearch()
{
    const quint64 generation = m_searchGeneration;
    searchIndex().search(m_pendingQuery).then(this, [this, generation](const QStringList& identifiers) {
        if (generation != m_searchGeneration)
            return;
        setSearchResultIdentifiers(QSet<QString>(identifiers.cbegin(), identifiers.cend()));
        setIsSearchPending(false);
    });
}

QStringList LibraryViewModel::allTagNames() const
{
    if (m_cachedAllTags)
        return *m_cachedAllTags;
    QSet<QString> names;
    for (const Tag* tag : m_tagDefinitions)
        names.insert(tag->name());
    for (const Object3D* object : m_objects) {
        for (const QString& tag : object->tags())
            names.insert(tag);
    }
    QStringList sorted(names.cbegin(), names.cend());
    const QCollator& collator = m_textOrder.caseInsensitive();
    std::sort(sorted.begin(), sorted.end(), [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    m_cachedAllTags = sorted;
    return sorted;
}

QString LibraryViewModel::duplicateKey(const Object3D& object)
{
    return object.name().trimmed().toLower() + QLatin1Char('|') + object.fileExtension().toLower() + QLatin1Char('|')
        + QString::number(object.fileSize());
}

CatalogCounts LibraryViewModel::counts() const
{
    const qsizetype tagCount = m_tagDefinitions.size();
    if (m_countsCache && m_countsCache->revision == m_catalogRevision && m_countsCache->tagCount == tagCount)
        return m_countsCache->counts;

    CatalogCounts counts;
    counts.total = m_objects.size();
    const QDateTime cutoff = recentCutoff();
    const QSet<const Object3D*> members = libraryMembers();
    QHash<QString, const Object3D*> firstWithKey; // duplicate key -> the first object with it
    for (const Object3D* object : m_objects) {
        ++counts.byFormat[object->fileFormat()];
        const QStringList tags = object->tags();
        if (tags.size() == 1) {
            ++counts.byTag[tags.first().toLower()];
        } else if (!tags.isEmpty()) {
            QSet<QString> lowered;
            for (const QString& tag : tags)
                lowered.insert(tag.toLower());
            for (const QString& tag : std::as_const(lowered))
                ++counts.byTag[tag];
        }
        if (!members.contains(object))
            ++counts.orphaned;
        if (m_insights.insight(*object)->isMissing())
            ++counts.missing;
        if (isInRecentScope(*object, cutoff))
            ++counts.recent;
        if (object->isFavorite())
            ++counts.favorites;
        if (object->fileSize() > 0) {
            const QString key = duplicateKey(*object);
            const auto entry = firstWithKey.constFind(key);
            if (entry == firstWithKey.constEnd()) {
                firstWithKey.insert(key, object);
            } else {
                counts.probableDuplicates.insert((*entry)->persistentModelID());
                counts.probableDuplicates.insert(object->persistentModelID());
            }
        }
    }
    for (ModelFileFormat format : ModelFileFormat::allCases()) {
        if (counts.byFormat.contains(format))
            counts.formats.append(format);
    }
    for (const QString& name : allTagNames()) {
        if (counts.byTag.contains(name.toLower()))
            counts.tagsInUse.append(name);
    }
    m_countsCache = CountsCache{m_catalogRevision, tagCount, counts};
    return counts;
}

// Reload and save -----------------------------------------------------------------------------

void LibraryViewModel::reloadObjects()
{
    m_cachedAllTags.reset();
    auto fetched = CatalogFetches::objectsByName(m_modelContext);
    if (fetched) {
        setObjects(*fetched);
        QHash<PersistentIdentifier, Object3D*> byID;
        byID.reserve(m_objects.size());
        for (Object3D* object : std::as_const(m_objects))
            byID.insert(object->persistentModelID(), object);
        m_objectsByID = std::move(byID);
    } else {
        // The previous list stays: an empty catalogue is never shown as if it were real.
        setLastError(fetched.error());
    }
    bumpRevision();
    m_insights.refreshMissingFlags(m_objects, deviceFiles());
}

void LibraryViewModel::reloadLibraries()
{
    auto fetched = CatalogFetches::librariesByName(m_modelContext);
    if (fetched)
        setLibraries(*fetched);
    else
        setLastError(fetched.error());
    bumpRevision();
    if (m_selectedSidebarItem.kind() == SidebarSelection::Kind::library) {
        const bool listed = std::any_of(m_libraries.cbegin(), m_libraries.cend(), [this](const Library* library) {
            return library->persistentModelID() == m_selectedSidebarItem.libraryIdentifier();
        });
        if (!listed)
            setSelectedSidebarItem(SidebarSelection::all());
    }
}

void LibraryViewModel::reloadTags()
{
    m_cachedAllTags.reset();
    auto fetched = CatalogFetches::tagsByName(m_modelContext);
    if (fetched)
        setTagDefinitions(*fetched);
    else
        setLastError(fetched.error());
}

void LibraryViewModel::reloadAll()
{
    reloadObjects();
    reloadLibraries();
    reloadTags();
    QSet<PersistentIdentifier> kept;
    for (const PersistentIdentifier& identifier : std::as_const(m_selectedObjectIDs)) {
        if (m_objectsByID.contains(identifier))
            kept.insert(identifier);
    }
    setSelectedObjectIDs(kept);
    if (m_selectedObject && !m_objectsByID.contains(m_selectedObject->persistentModelID()))
        setSelectedObject(nullptr);
    searchIndex().reindex(m_objects);
}

bool LibraryViewModel::save(bool bumpingRevision)
{
    const auto saved = m_modelContext.save();
    if (!saved)
        setLastError(saved.error());
    // A failed save leaves its changes pending in the context every window shares: the state
    // says so until a save goes through.
    setHasUnsavedChanges(!saved);
    if (bumpingRevision)
        bumpRevision();
    return bool(saved);
}
