#include "Search/SearchIndexManager.h"

#include "Search/SearchIndex.h"
#include "Search/TestSearchIndex.h"

#include "Concurrency/BackgroundTask.h"

#include "Logging/Log.h"
#include "Paths/StandardPaths.h"
#include "Store/Object3D.h"
#include "Text/TextFolding.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QHashFunctions>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace SearchIndexManager {
namespace {

struct State {
    Configuration configuration;
    // What was last handed to the index for each object in this run.
    QHash<QString, std::size_t> indexedFingerprints;
    std::unique_ptr<SearchIndex> index;
    bool indexOpenFailed = false;
    // Entries left by earlier runs for objects gone since are removed by the first
    // reindex of a run: an index that outlives runs must not keep deleted objects' names.
    bool staleEntriesChecked = false;
    QPointer<QTimer> refreshTimer;
};

State& state()
{
    static State shared;
    return shared;
}

SearchIndex* openIndex()
{
    State& s = state();
    if (s.index || s.indexOpenFailed)
        return s.index.get();
    const QString path = s.configuration.indexPath.isEmpty() ? defaultIndexPath() : s.configuration.indexPath;
    StandardPaths::ensureDirectory(QFileInfo(path).absolutePath());
    auto opened = SearchIndex::open(path);
    if (!opened) {
        OVRANE_LOG_ERROR("search") << "Index de recherche indisponible :" << opened.error().description();
        s.indexOpenFailed = true;
        return nullptr;
    }
    s.index = std::move(*opened);
    return s.index.get();
}

void scheduleShortcutsRefresh()
{
    State& s = state();
    if (s.configuration.isUITesting)
        return;
    if (!s.refreshTimer) {
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [] {
            if (state().configuration.refreshShortcuts)
                state().configuration.refreshShortcuts();
        });
        s.refreshTimer = timer;
    }
    // Restarting collapses a burst of changes into one refresh after the last.
    s.refreshTimer->start(s.configuration.refreshDelayMilliseconds);
}

// Hands the items to the index. false when the index refused them.
bool indexItems(const QList<SearchableItem>& items)
{
    if (items.isEmpty())
        return true;
    State& s = state();
    if (s.configuration.isUITesting) {
        QList<std::pair<QString, QString>> entries;
        entries.reserve(items.size());
        for (const SearchableItem& item : items)
            entries.append({item.identifier, testIndexText(item)});
        std::lock_guard lock(s.configuration.testIndex->lock);
        for (auto& [identifier, text] : entries)
            s.configuration.testIndex->textByIdentifier.insert(identifier, text);
        return true;
    }
    SearchIndex* index = openIndex();
    if (!index)
        return false;
    if (auto done = index->index(items); !done) {
        OVRANE_LOG_ERROR("search") << "Indexation refusée :" << done.error().description();
        return false;
    }
    return true;
}

QList<SearchableItem> itemsOf(const QList<const Object3D*>& objects)
{
    QList<SearchableItem> items;
    items.reserve(objects.size());
    for (const Object3D* object : objects)
        items.append(searchableItem(*object));
    return items;
}

// An object whose entry could not be written is forgotten, so the next reindex tries again.
void forgetOnFailure(bool indexed, const QList<const Object3D*>& objects)
{
    if (indexed)
        return;
    for (const Object3D* object : objects)
        state().indexedFingerprints.remove(object->searchIdentifier());
}

void removeStaleEntriesOfEarlierRuns(const QHash<QString, std::size_t>& current)
{
    State& s = state();
    if (s.staleEntriesChecked || s.configuration.isUITesting)
        return;
    s.staleEntriesChecked = true;
    SearchIndex* index = openIndex();
    if (!index)
        return;
    auto indexed = index->identifiers(QString::fromLatin1(objectsSearchDomain));
    if (!indexed)
        return;
    QStringList gone;
    for (const QString& identifier : std::as_const(*indexed))
        if (!current.contains(identifier))
            gone.append(identifier);
    if (!gone.isEmpty())
        (void)index->remove(gone);
}

QFuture<QStringList> unwrapped(QFuture<std::shared_ptr<QStringList>> future)
{
    return future.then([](const std::shared_ptr<QStringList>& found) { return *found; });
}

} // namespace

void configure(Configuration configuration)
{
    State& s = state();
    delete s.refreshTimer.data();
    s.indexedFingerprints.clear();
    s.index.reset();
    s.indexOpenFailed = false;
    s.staleEntriesChecked = false;
    s.configuration = std::move(configuration);
    Q_ASSERT(!s.configuration.isUITesting || s.configuration.testIndex);
}

QString defaultIndexPath()
{
    return StandardPaths::dataDirectory() + QStringLiteral("/search-index.sqlite");
}

SearchableItem searchableItem(const Object3D& object)
{
    SearchableItem item;
    item.identifier = object.searchIdentifier();
    item.domain = QString::fromLatin1(objectsSearchDomain);
    item.title = object.name();
    if (const QString notes = object.notes(); !notes.isEmpty())
        item.contentDescription = notes;
    item.keywords.append(object.fileFormat().displayName());
    item.keywords.append(object.sourceFolderName());
    for (const QString& value : {object.printerName(), object.material(), object.source(), object.license()})
        if (!value.isEmpty())
            item.keywords.append(value);
    item.keywords.append(object.aiTags());
    item.keywords.append(object.tags());
    return item;
}

std::size_t indexFingerprint(const Object3D& object)
{
    QtPrivate::QHashCombine combine;
    std::size_t hash = QHashSeed::globalSeed();
    for (const QString& value : {object.name(), object.notes(), object.fileFormat().displayName(), object.sourceFolderName(),
                                 object.printerName(), object.material(), object.source(), object.license()})
        hash = combine(hash, value);
    for (const QStringList& list : {object.aiTags(), object.tags()}) {
        hash = combine(hash, list.size());
        for (const QString& value : list)
            hash = combine(hash, value);
    }
    return hash;
}

QString testIndexText(const SearchableItem& item)
{
    QStringList parts{item.title};
    if (item.contentDescription)
        parts.append(*item.contentDescription);
    parts.append(item.keywords);
    return parts.join(QLatin1Char('\n'));
}

void reindexCatalog(const QList<Object3D*>& objects)
{
    State& s = state();
    QHash<QString, std::size_t> fresh;
    fresh.reserve(objects.size());
    QList<const Object3D*> changed;
    for (const Object3D* object : objects) {
        const QString identifier = object->searchIdentifier();
        const std::size_t fingerprint = indexFingerprint(*object);
        fresh.insert(identifier, fingerprint);
        const auto known = s.indexedFingerprints.constFind(identifier);
        if (known == s.indexedFingerprints.cend() || *known != fingerprint)
            changed.append(object);
    }
    QStringList stale;
    for (auto it = s.indexedFingerprints.cbegin(); it != s.indexedFingerprints.cend(); ++it)
        if (!fresh.contains(it.key()))
            stale.append(it.key());
    removeStaleEntriesOfEarlierRuns(fresh);
    s.indexedFingerprints = std::move(fresh);
    forgetOnFailure(indexItems(itemsOf(changed)), changed);
    removeFromIndex(stale);
    if (!changed.isEmpty())
        scheduleShortcutsRefresh();
}

void indexObject(const Object3D& object)
{
    state().indexedFingerprints.insert(object.searchIdentifier(), indexFingerprint(object));
    scheduleShortcutsRefresh();
    forgetOnFailure(indexItems({searchableItem(object)}), {&object});
}

void indexObjects(const QList<Object3D*>& objects)
{
    QList<const Object3D*> all;
    all.reserve(objects.size());
    for (const Object3D* object : objects) {
        state().indexedFingerprints.insert(object->searchIdentifier(), indexFingerprint(*object));
        all.append(object);
    }
    forgetOnFailure(indexItems(itemsOf(all)), all);
    scheduleShortcutsRefresh();
}

void removeFromIndex(const QStringList& searchIdentifiers)
{
    if (searchIdentifiers.isEmpty())
        return;
    State& s = state();
    for (const QString& identifier : searchIdentifiers)
        s.indexedFingerprints.remove(identifier);
    scheduleShortcutsRefresh();
    if (s.configuration.isUITesting) {
        std::lock_guard lock(s.configuration.testIndex->lock);
        for (const QString& identifier : searchIdentifiers)
            s.configuration.testIndex->textByIdentifier.remove(identifier);
        return;
    }
    if (SearchIndex* index = openIndex(); index) {
        if (auto done = index->remove(searchIdentifiers); !done)
            OVRANE_LOG_ERROR("search") << "Retrait de l'index refusé :" << done.error().description();
    }
}

QFuture<QStringList> search(const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return BackgroundTask::ready(QStringList());
    State& s = state();
    if (s.configuration.isUITesting) {
        TestSearchIndex* testIndex = s.configuration.testIndex;
        return unwrapped(BackgroundTask::run([testIndex, trimmed] {
            QStringList found;
            std::lock_guard lock(testIndex->lock);
            for (auto it = testIndex->textByIdentifier.cbegin(); it != testIndex->textByIdentifier.cend(); ++it)
                if (TextFolding::containsIgnoringCaseAndDiacritics(it.value(), trimmed))
                    found.append(it.key());
            return found;
        }));
    }
    // The file must exist before a pool thread reads it.
    SearchIndex* index = openIndex();
    if (!index)
        return BackgroundTask::ready(QStringList());
    return unwrapped(BackgroundTask::run([path = index->path(), trimmed] {
        auto found = SearchIndex::search(path, trimmed);
        if (!found) {
            OVRANE_LOG_ERROR("search") << "Recherche impossible :" << found.error().description();
            return QStringList();
        }
        return *found;
    }));
}

bool isShortcutsRefreshPending()
{
    return state().refreshTimer && state().refreshTimer->isActive();
}

} // namespace SearchIndexManager
