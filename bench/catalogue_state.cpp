// The catalogue state of a window on synthetic catalogues of 1,000, 10,000 and 100,000 objects
// in a real store file (each object with a 1 KiB thumbnail that a list never reads):
//  - the visible-list recompute after a revision bump (scope, search keeping half the objects,
//    sort), by name and by tags, and the orphaned scope;
//  - the sidebar counts after a revision bump;
//  - reloadAll, on a new context (every record made) and again on the same state, against a
//    plain SQLite SELECT ORDER BY name in the same run, of every row column and of the columns
//    reloadAll reads;
//  - the heap memory the catalogue and its state hold once loaded, listed and counted;
//  - another computer's favourite as the mirror lands it, and what the window's views read after;
//  - edits with undo: a favourite toggle on one object and a tag added to 1,000 objects, each
//    with its save, its undo registration and the reload of the objects that follows.
#include "Catalog/CatalogFetches.h"
#include "Catalog/LibraryViewModel.h"
#include "FileAccess/DeviceFileAccess.h"
#include "Insights/ObjectInsightsStore.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Persistence/SchemaSql.h"
#include "Services/SearchIndexing.h"
#include "Shared/CatalogUndo.h"
#include "Store/CatalogSchema.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/Tag.h"

#include "PlainSqliteRows.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <malloc.h>
#include <map>
#include <numeric>
#include <random>

namespace {

class NoSearchIndex : public SearchIndexing {
public:
    void reindex(ModelContext&) override {}
    void index(Object3D&) override {}
    void remove(const QStringList&) override {}
    QFuture<QStringList> search(const QString&) override { return {}; }
};

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString storePath(int count) { return folder().filePath(QStringLiteral("catalogue-%1.store").arg(count)); }

std::unique_ptr<ModelContainer> openStore(int count)
{
    auto container = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(storePath(count)));
    if (!container)
        qFatal("cannot open the store: %s", qPrintable(container.error().message));
    return std::move(*container);
}

// Writes the catalogue of `count` objects once: shuffled names with numbers, eleven formats,
// a pool of tags, ratings, favourites, dates over 30 days, twenty libraries holding about a
// third of the objects, one duplicate in fifty.
void ensureStore(int count)
{
    static std::map<int, bool> made;
    if (made[count])
        return;
    made[count] = true;
    auto container = openStore(count);
    ModelContext& context = container->mainContext();
    std::mt19937 random(17);
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    const QStringList extensions{"stl", "3mf", "obj", "ply", "glb", "gltf", "usdz", "dae", "fbx", "abc", "STL"};
    QStringList tagPool;
    for (int t = 0; t < 40; ++t)
        tagPool.append(QStringLiteral("Étiquette %1").arg(t));
    const QByteArray thumbnail(1024, 'x');
    const QDateTime now = QDateTime::currentDateTime();
    QList<Library*> libraries;
    for (int l = 0; l < 20; ++l) {
        auto* library = new Library(QStringLiteral("Bibliothèque %1").arg(l), QStringLiteral("folder"));
        context.insert(library);
        libraries.append(library);
    }
    for (int t = 0; t < 20; ++t)
        context.insert(new Tag(tagPool[t], QStringLiteral("#33AA55")));
    std::vector<QList<Object3D*>> members(size_t(libraries.size()));
    for (int i : order) {
        const int twin = i % 50 == 1 ? i - 1 : i; // every fiftieth object repeats its neighbour
        auto* object = new Object3D(QStringLiteral("Pièce %1 – modèle").arg(twin),
                                    QUrl::fromLocalFile(QStringLiteral("/home/u/Modèles/%1.stl").arg(i)),
                                    extensions[twin % extensions.size()], 1000 + twin, QStringLiteral("Modèles"),
                                    std::nullopt, now.addDays(-(i % 30)), now);
        object->setCreationDate(now.addSecs(-qint64(i % 30) * 86400 - i));
        object->setRating(i % 6);
        object->setIsFavorite(i % 7 == 0);
        object->setTags({tagPool[i % 40], tagPool[(i / 3) % 40]});
        object->setThumbnailData(thumbnail);
        context.insert(object);
        if (i % 3 == 0)
            members[size_t(i % libraries.size())].append(object);
    }
    for (qsizetype l = 0; l < libraries.size(); ++l)
        libraries[l]->setObjects(members[size_t(l)]);
    if (!context.save())
        qFatal("cannot save the catalogue");
}

struct LoadedState {
    std::unique_ptr<ModelContainer> container;
    DeviceFileAccess deviceFiles{std::nullopt};
    NoSearchIndex searchIndex;
    std::unique_ptr<ObjectInsightsStore> insights;
    CatalogUndo undo;
    std::unique_ptr<LibraryViewModel> state;

    explicit LoadedState(int count, bool undoable = false)
    {
        ensureStore(count);
        container = openStore(count);
        insights = std::make_unique<ObjectInsightsStore>(deviceFiles);
        state = std::make_unique<LibraryViewModel>(
            container->mainContext(), *insights,
            LibraryViewModel::Services{&searchIndex, nullptr, &deviceFiles, undoable ? &undo : nullptr});
    }
    // A search that keeps every other object.
    void searchHalf()
    {
        QSet<QString> found;
        for (qsizetype i = 0; i < state->snapshot().objects().size(); i += 2)
            found.insert(state->snapshot().objects()[i]->searchIdentifier());
        state->snapshot().setSearchResultIdentifiers(found);
    }
};

void visibleList(benchmark::State& bench, CatalogSortOrder order, const SidebarSelection& scope, bool search)
{
    const int count = int(bench.range(0));
    LoadedState loaded(count);
    loaded.state->snapshot().reloadAll();
    if (search)
        loaded.searchHalf();
    loaded.state->snapshot().setSortOrder(order);
    loaded.state->snapshot().setSelectedSidebarItem(scope);
    benchmark::DoNotOptimize(loaded.state->snapshot().filteredObjects().size()); // the first list after a reload
    qsizetype shown = 0;
    for (auto _ : bench) {
        loaded.state->snapshot().setCatalogRevision(loaded.state->snapshot().catalogRevision() + 1);
        shown = loaded.state->snapshot().filteredObjects().size();
        benchmark::DoNotOptimize(shown);
    }
    bench.counters["objects"] = count;
    bench.counters["shown"] = double(shown);
}

void BM_VisibleList_ByName_SearchHalf(benchmark::State& bench)
{
    visibleList(bench, CatalogSortOrder::name, SidebarSelection::all(), true);
}
// A new search answer every time: the lookups of the result are part of the recompute.
void BM_VisibleList_ByName_NewSearchEachTime(benchmark::State& bench)
{
    const int count = int(bench.range(0));
    LoadedState loaded(count);
    loaded.state->snapshot().reloadAll();
    QSet<QString> halves[2];
    for (qsizetype i = 0; i < loaded.state->snapshot().objects().size(); ++i)
        halves[i % 2].insert(loaded.state->snapshot().objects()[i]->searchIdentifier());
    benchmark::DoNotOptimize(loaded.state->snapshot().filteredObjects().size()); // the first list after a reload
    int turn = 0;
    for (auto _ : bench) {
        loaded.state->snapshot().setSearchResultIdentifiers(halves[turn++ % 2]);
        benchmark::DoNotOptimize(loaded.state->snapshot().filteredObjects().size());
    }
    bench.counters["objects"] = count;
}

void BM_VisibleList_ByTags(benchmark::State& bench)
{
    visibleList(bench, CatalogSortOrder::tags, SidebarSelection::all(), false);
}
void BM_VisibleList_Orphaned_ByRating(benchmark::State& bench)
{
    visibleList(bench, CatalogSortOrder::rating, SidebarSelection::orphaned(), false);
}

void BM_Counts(benchmark::State& bench)
{
    const int count = int(bench.range(0));
    LoadedState loaded(count);
    loaded.state->snapshot().reloadAll();
    benchmark::DoNotOptimize(loaded.state->snapshot().counts().total); // insights made once
    for (auto _ : bench) {
        loaded.state->snapshot().setCatalogRevision(loaded.state->snapshot().catalogRevision() + 1);
        benchmark::DoNotOptimize(loaded.state->snapshot().counts().total);
    }
    bench.counters["objects"] = count;
    bench.counters["duplicates"] = double(loaded.state->snapshot().counts().probableDuplicates.size());
}

void BM_ReloadAll_NewContext(benchmark::State& bench)
{
    const int count = int(bench.range(0));
    ensureStore(count);
    for (auto _ : bench) {
        bench.PauseTiming();
        auto loaded = std::make_unique<LoadedState>(count);
        bench.ResumeTiming();
        loaded->state->snapshot().reloadAll();
        if (loaded->state->snapshot().objects().size() != count)
            bench.SkipWithError("reload failed");
        bench.PauseTiming();
        loaded.reset(); // closing the records is not part of the reload
        bench.ResumeTiming();
    }
    bench.counters["objects"] = count;
}

void BM_ReloadAll_Again(benchmark::State& bench)
{
    const int count = int(bench.range(0));
    LoadedState loaded(count);
    loaded.state->snapshot().reloadAll();
    for (auto _ : bench)
        loaded.state->snapshot().reloadAll();
    bench.counters["objects"] = count;
}

// The peer: the given row columns, ORDER BY name, each read into its Qt value. On the footing of
// BM_ReloadAll_NewContext: the database is opened (its schema read) and closed outside the
// timing, as our store is.
void plainSelectOrderByName(benchmark::State& bench, const QList<int>& columns)
{
    const int count = int(bench.range(0));
    ensureStore(count);
    const EntityDescription& entity = CatalogSchema::schema().entity(CatalogSchema::object3D);
    QStringList names{QStringLiteral("_pk")};
    for (int p : columns)
        names.append(quotedIdentifier(entity.property(p).name));
    const QByteArray sql =
        (QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM \"Object3D\" ORDER BY \"name\""))
            .toUtf8();
    for (auto _ : bench) {
        bench.PauseTiming();
        sqlite3* db = nullptr;
        sqlite3_open(storePath(count).toUtf8().constData(), &db);
        // Opening our store reads the schema; SQLite reads it at the first statement.
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
        bench.ResumeTiming();
        measurePlainSelect(bench, db, sql, entity, columns, size_t(count), PlainClosing::untimed);
    }
    bench.counters["objects"] = count;
}

// Every row column.
void BM_PlainSelectOrderByName(benchmark::State& bench)
{
    plainSelectOrderByName(bench, SchemaSql::rowColumns(CatalogSchema::schema().entity(CatalogSchema::object3D)));
}

// The columns reloadAll reads (the rest of a row is read when first asked).
void BM_PlainSelectListedColumnsOrderByName(benchmark::State& bench)
{
    QList<int> columns;
    for (Object3D::Property property : CatalogFetches::listedObjectProperties())
        columns.append(int(property));
    std::sort(columns.begin(), columns.end());
    plainSelectOrderByName(bench, columns);
}

// Heap bytes in use (the allocator's own count, so memory freed by earlier runs and reused
// does not hide anything).
double heapMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Memory held once the catalogue is loaded, listed and counted: the records of the context,
// the state's lists, rows and caches, the insights; per object too.
void BM_MemoryHeld(benchmark::State& bench)
{
    const int count = int(bench.range(0));
    ensureStore(count);
    double held = 0;
    double stateOnly = 0;
    for (auto _ : bench) {
        const double before = heapMiB();
        auto loaded = std::make_unique<LoadedState>(count);
        auto records = loaded->container->mainContext().fetch<Object3D>();
        benchmark::DoNotOptimize(records->size());
        const double recordsLoaded = heapMiB();
        loaded->state->snapshot().reloadAll();
        benchmark::DoNotOptimize(loaded->state->snapshot().filteredObjects().size());
        benchmark::DoNotOptimize(loaded->state->snapshot().counts().total);
        held = heapMiB() - before;
        stateOnly = heapMiB() - recordsLoaded;
        bench.PauseTiming();
        records = QList<Object3D*>();
        loaded.reset();
        bench.ResumeTiming();
    }
    bench.counters["objects"] = count;
    bench.counters["held_MB"] = held;
    bench.counters["state_MB"] = stateOnly; // beyond the context's records
    bench.counters["bytes_per_object"] = held * 1024 * 1024 / count;
}

// One edit as the user makes it: the operation (save and undo registration), the reload of
// the objects its change notification brings, and the end of the event that closes the step.
// The counters split the time between the operation and the reload (milliseconds, mean).
template <class Edit>
void timedEdit(benchmark::State& bench, LoadedState& loaded, Edit edit)
{
    QElapsedTimer timer;
    timer.start();
    edit();
    const qint64 edited = timer.nsecsElapsed();
    loaded.state->snapshot().reloadObjects();
    const qint64 reloaded = timer.nsecsElapsed();
    QCoreApplication::processEvents();
    bench.counters["edit_ms"] += double(edited) / 1e6;
    bench.counters["reload_ms"] += double(reloaded - edited) / 1e6;
    if (loaded.state->status().lastError() || !loaded.undo.canUndo())
        bench.SkipWithError("the edit failed");
}

void averageCounters(benchmark::State& bench)
{
    for (const char* name : {"edit_ms", "reload_ms"})
        bench.counters[name] = bench.counters[name] / double(bench.iterations());
}

void BM_Edit_FavoriteToggle(benchmark::State& bench)
{
    const int count = int(bench.range(0));
    LoadedState loaded(count, true);
    loaded.state->snapshot().reloadAll();
    Object3D* object = loaded.state->snapshot().objects()[count / 2];
    for (auto _ : bench)
        timedEdit(bench, loaded, [&] { loaded.state->edits().setFavorite(!object->isFavorite(), {object}); });
    averageCounters(bench);
    bench.counters["objects"] = count;
}

void BM_Edit_BatchTag1000(benchmark::State& bench)
{
    const int count = int(bench.range(0));
    LoadedState loaded(count, true);
    loaded.state->snapshot().reloadAll();
    QList<Object3D*> selection;
    for (int i = 0; i < 1000; ++i)
        selection.append(loaded.state->snapshot().objects()[qsizetype(i) * (count / 1000)]);
    int round = 0;
    for (auto _ : bench) {
        const QString tag = QStringLiteral("Lot %1").arg(round++);
        timedEdit(bench, loaded, [&] { loaded.state->edits().applyBatchMetadata(selection, QString(), QString(), tag); });
    }
    averageCounters(bench);
    bench.counters["objects"] = count;
    bench.counters["edited"] = double(selection.size());
}

// Another computer's edit as the mirror lands it: a favourite saved by another context of the
// store, merged into the window's, then what the window does on the GUI thread for it: takes
// in the merged changes, then the counts, the visible list and the formats its views read
// after the revision bump (milliseconds, mean).
void BM_MergedFavorite(benchmark::State& bench)
{
    const int count = int(bench.range(0));
    LoadedState loaded(count);
    CatalogSnapshot& snapshot = loaded.state->snapshot();
    snapshot.reloadAll();
    benchmark::DoNotOptimize(snapshot.filteredObjects().size());
    benchmark::DoNotOptimize(snapshot.counts().total);
    // The insights of the cells a window shows, as it has once it painted its grid.
    for (Object3D* object : snapshot.objects().mid(0, 60))
        loaded.insights->insight(*object);
    auto writer = loaded.container->makeContext();
    if (!writer)
        qFatal("cannot make a context");
    auto objects = (*writer)->fetch<Object3D>();
    if (!objects || objects->isEmpty())
        qFatal("cannot fetch the objects");
    int round = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        Object3D* object = (*objects)[qsizetype(round++ * 7919) % objects->size()];
        object->setIsFavorite(!object->isFavorite());
        if (!(*writer)->save())
            bench.SkipWithError("the other context's save failed");
        bench.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        snapshot.takeMergedChanges();
        const qint64 taken = timer.nsecsElapsed();
        benchmark::DoNotOptimize(snapshot.counts().total);
        const qint64 counted = timer.nsecsElapsed();
        benchmark::DoNotOptimize(snapshot.filteredObjects().size());
        benchmark::DoNotOptimize(snapshot.availableFormats().size());
        const qint64 listed = timer.nsecsElapsed();
        bench.counters["take_ms"] += double(taken) / 1e6;
        bench.counters["counts_ms"] += double(counted - taken) / 1e6;
        bench.counters["list_ms"] += double(listed - counted) / 1e6;
    }
    for (const char* name : {"take_ms", "counts_ms", "list_ms"})
        bench.counters[name] = bench.counters[name] / double(bench.iterations());
    bench.counters["objects"] = count;
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(10000)->Arg(100000); }

} // namespace

BENCHMARK(BM_VisibleList_ByName_SearchHalf)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisibleList_ByName_NewSearchEachTime)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisibleList_ByTags)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisibleList_Orphaned_ByRating)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Counts)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadAll_NewContext)->Apply(sizes)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReloadAll_Again)->Apply(sizes)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSelectOrderByName)->Apply(sizes)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSelectListedColumnsOrderByName)->Apply(sizes)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Edit_FavoriteToggle)->Arg(100000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Edit_BatchTag1000)->Arg(100000)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergedFavorite)->Arg(10000)->Arg(100000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemoryHeld)->Apply(sizes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
