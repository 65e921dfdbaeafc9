#include "Search/SearchIndexManager.h"

#include "Search/CatalogReindex.h"
#include "Search/ObjectSearchEntry.h"
#include "Search/SearchIndex.h"
#include "Search/SearchTerms.h"
#include "Search/TestSearchIndex.h"

#include "Concurrency/BackgroundPriority.h"
#include "Concurrency/BackgroundTask.h"
#include "Concurrency/WorkPools.h"

#include "Logging/Log.h"
#include "Paths/StandardPaths.h"
#include "Persistence/ModelContainer.h"
#include "Store/Object3D.h"
#include "Text/TextFolding.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>

namespace SearchIndexManager {
namespace {

// The index as its own thread keeps it: made by configure() on the main thread, then used
// only by the work queued on WorkPools::searchIndex(), one piece after the other.
struct Writer {
    QString path;
    TestSearchIndex* testIndex = nullptr; // under UI tests
    std::unique_ptr<SearchIndex> index;
    bool openFailed = false;
    // Raised as the application quits: a reindex under way stops and writes nothing.
    std::atomic<bool> stop{false};
};

// The main thread's side.
struct State {
    Configuration configuration;
    std::shared_ptr<Writer> writer;
    QPointer<QTimer> refreshTimer;
    QMetaObject::Connection quitConnection;
};

std::shared_ptr<Writer> makeWriter(const Configuration& configuration)
{
    auto writer = std::make_shared<Writer>();
    writer->path = configuration.indexPath.isEmpty() ? defaultIndexPath() : configuration.indexPath;
    writer->testIndex = configuration.isUITesting ? configuration.testIndex : nullptr;
    return writer;
}

State& state()
{
    static State shared;
    if (!shared.writer)
        shared.writer = makeWriter(shared.configuration);
    return shared;
}

SearchIndex* openIndex(Writer& writer)
{
    if (writer.index || writer.openFailed)
        return writer.index.get();
    StandardPaths::ensureDirectory(QFileInfo(writer.path).absolutePath());
    auto opened = SearchIndex::open(writer.path);
    if (!opened) {
        OVRANE_LOG_ERROR("search") << "Index de recherche indisponible :" << opened.error().description();
        writer.openFailed = true;
        return nullptr;
    }
    writer.index = std::move(*opened);
    return writer.index.get();
}

// SQLite's answers for a file that is no longer a sound database.
bool isDamage(const PersistenceError& error)
{
    constexpr int corrupt = 11;   // SQLITE_CORRUPT
    constexpr int notADatabase = 26; // SQLITE_NOTADB
    const int primary = error.sqliteCode & 0xff;
    return primary == corrupt || primary == notADatabase;
}

// A file damaged while the program runs is made anew, like one found damaged when opened:
// it holds no digest, so the next reindex of the catalogue writes every object into it again.
void rebuildIfDamaged(Writer& writer, const PersistenceError& error)
{
    if (!isDamage(error) || !writer.index)
        return;
    OVRANE_LOG_ERROR("search") << "Index de recherche endommagé, recréé :" << error.description();
    writer.index.reset();
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(writer.path + suffix);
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

// Queues work on the index's thread, with the writer of the current configuration.
template <class Work>
void enqueue(Work work)
{
    WorkPools::searchIndex().start([writer = state().writer, work = std::move(work)]() mutable {
        BackgroundPriority::lowerCurrentThread();
        work(writer);
    });
}

// Writes the items and removes the identifiers on the index's thread.
void enqueueUpdate(QList<SearchableItem> items, QStringList removed)
{
    if (items.isEmpty() && removed.isEmpty())
        return;
    enqueue([items = std::move(items), removed = std::move(removed)](const std::shared_ptr<Writer>& shared) {
        Writer& writer = *shared;
        if (writer.testIndex) {
            std::lock_guard lock(writer.testIndex->lock);
            for (const QString& identifier : removed)
                writer.testIndex->textByIdentifier.remove(identifier);
            for (const SearchableItem& item : items)
                writer.testIndex->textByIdentifier.insert(item.identifier, testIndexText(item));
            return;
        }
        SearchIndex* index = openIndex(writer);
        if (!index)
            return;
        // A refused update leaves the entries as they were, without the digests of the new
        // ones: the next reindex writes them.
        if (auto done = index->update(items, removed); !done) {
            OVRANE_LOG_ERROR("search") << "Mise à jour de l'index refusée :" << done.error().description();
            rebuildIfDamaged(writer, done.error());
        }
    });
}

// Tells the main thread that a reindex changed the index, unless its configuration was
// replaced since.
void reportIndexChanged(const std::shared_ptr<Writer>& writer)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [writer] {
        if (state().writer == writer)
            scheduleShortcutsRefresh();
    });
}

void reindexTestIndex(ModelContainer& store, Writer& writer)
{
    auto entries = CatalogReindex::entries(store, writer.stop);
    if (!entries) {
        OVRANE_LOG_ERROR("search") << "Catalogue illisible pour l'index :" << entries.error().description();
        return;
    }
    QHash<QString, QString> texts;
    texts.reserve(entries->size());
    for (const SearchableItem& item : std::as_const(*entries))
        texts.insert(item.identifier, testIndexText(item));
    if (writer.stop)
        return;
    std::lock_guard lock(writer.testIndex->lock);
    writer.testIndex->textByIdentifier = std::move(texts);
}

} // namespace

void configure(Configuration configuration)
{
    State& s = state();
    // The work asked under the former configuration ends first (it holds its writer); a
    // reindex under way stops.
    s.writer->stop = true;
    WorkPools::searchIndex().waitForDone();
    delete s.refreshTimer.data();
    QObject::disconnect(s.quitConnection);
    s.configuration = std::move(configuration);
    Q_ASSERT(!s.configuration.isUITesting || s.configuration.testIndex);
    const std::shared_ptr<Writer> writer = makeWriter(s.configuration);
    s.writer = writer;
    // Quitting does not wait for a reindex to go through the whole catalogue: it stops, and
    // the next launch does it again.
    if (QCoreApplication* application = QCoreApplication::instance())
        s.quitConnection = QObject::connect(application, &QCoreApplication::aboutToQuit, [writer] { writer->stop = true; });
}

QString defaultIndexPath()
{
    return StandardPaths::dataDirectory() + QStringLiteral("/search-index.sqlite");
}

QString testIndexText(const SearchableItem& item)
{
    QStringList parts{item.title};
    if (item.contentDescription)
        parts.append(*item.contentDescription);
    parts.append(item.keywords);
    return parts.join(QLatin1Char('\n'));
}

void reindexCatalog(ModelContainer& store)
{
    enqueue([source = &store](const std::shared_ptr<Writer>& shared) {
        Writer& writer = *shared;
        if (writer.stop)
            return;
        if (writer.testIndex) {
            reindexTestIndex(*source, writer);
            return;
        }
        SearchIndex* index = openIndex(writer);
        if (!index)
            return;
        auto outcome = CatalogReindex::run(*source, *index, writer.stop);
        if (!outcome) {
            OVRANE_LOG_ERROR("search") << "Réindexation du catalogue impossible :" << outcome.error().description();
            rebuildIfDamaged(writer, outcome.error());
            return;
        }
        if (outcome->changedIndex())
            reportIndexChanged(shared);
    });
}

void indexObject(const Object3D& object)
{
    scheduleShortcutsRefresh();
    enqueueUpdate({ObjectSearchEntry::of(object)}, {});
}

void indexObjects(const QList<Object3D*>& objects)
{
    QList<SearchableItem> items;
    items.reserve(objects.size());
    for (const Object3D* object : objects)
        items.append(ObjectSearchEntry::of(*object));
    if (!items.isEmpty())
        scheduleShortcutsRefresh();
    enqueueUpdate(std::move(items), {});
}

void removeFromIndex(const QStringList& searchIdentifiers)
{
    if (searchIdentifiers.isEmpty())
        return;
    scheduleShortcutsRefresh();
    enqueueUpdate({}, searchIdentifiers);
}

QFuture<QStringList> search(const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return BackgroundTask::ready(QStringList());
    // A query beyond a few words of a name (one asked from outside, over the socket) finds
    // nothing rather than holding a thread for its length.
    if (!SearchTerms::fit(trimmed))
        return BackgroundTask::ready(QStringList());
    const std::shared_ptr<Writer> writer = state().writer;
    // Once the updates asked before are written, on the pool of short work: searches do not
    // queue behind one another.
    return whenUpdated().then(&WorkPools::general(), [writer, trimmed] {
        if (TestSearchIndex* testIndex = writer->testIndex) {
            QStringList found;
            std::lock_guard lock(testIndex->lock);
            for (auto it = testIndex->textByIdentifier.cbegin(); it != testIndex->textByIdentifier.cend(); ++it)
                if (TextFolding::containsIgnoringCaseAndDiacritics(it.value(), trimmed))
                    found.append(it.key());
            return found;
        }
        // Nothing indexed yet: no file to read (reading would make an empty one).
        if (!QFileInfo::exists(writer->path))
            return QStringList();
        auto found = SearchIndex::search(writer->path, trimmed);
        if (!found) {
            OVRANE_LOG_ERROR("search") << "Recherche impossible :" << found.error().description();
            if (isDamage(found.error()))
                WorkPools::searchIndex().start([writer, error = found.error()] { rebuildIfDamaged(*writer, error); });
            return QStringList();
        }
        return *found;
    });
}

QFuture<void> whenUpdated()
{
    return BackgroundTask::run(WorkPools::searchIndex(), [] { return true; }).then([](const std::shared_ptr<bool>&) {});
}

bool isShortcutsRefreshPending()
{
    return state().refreshTimer && state().refreshTimer->isActive();
}

} // namespace SearchIndexManager
