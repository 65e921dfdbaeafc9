// The desktop search index brought in line with a catalogue of N objects (100,000 unless
// OVRANE_BENCH_OBJECTS says otherwise; names, tags, a note on one in ten), as each launch
// asks for it:
//  - the first build, into an index file that does not exist yet;
//  - a relaunch on the unchanged catalogue (the manager starts afresh on the same files), with
//    the entry rows it wrote (none expected);
//  - a relaunch after one object in a thousand changed;
//  - the former way, for comparison: every entry made from the catalogue's fetched records
//    and written again, on the GUI thread, at every launch (fingerprints lived in memory only);
//  - the floor of the stall measure: the event loop with nothing asked.
// Each gives its time from the request to the index written, the longest time the GUI thread
// went without turning its event loop meanwhile (longestStallMs) and, for the index's own
// thread, the most processor time one reindex took there (indexThreadCpuMs).
#include "Catalog/CatalogFetches.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Search/ObjectSearchEntry.h"
#include "Search/SearchIndex.h"
#include "Search/SearchIndexManager.h"
#include "Services/DesktopSearchIndex.h"
#include "Store/CatalogSchema.h"
#include "Store/Object3D.h"

#include "EventLoopStall.h"
#include "PeakMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <ctime>

namespace {

int objectCount()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("OVRANE_BENCH_OBJECTS", &ok);
    return ok && value > 0 ? value : 100000;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString indexPath() { return folder().filePath(QStringLiteral("search-index.sqlite")); }

ModelContainer& store()
{
    static std::unique_ptr<ModelContainer> container = [] {
        auto opened = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(folder().filePath(QStringLiteral("default.store"))));
        if (!opened)
            qFatal("cannot open the store");
        ModelContext& context = (*opened)->mainContext();
        for (int i = 0; i < objectCount(); ++i) {
            auto* object = new Object3D(QStringLiteral("Pièce %1 – modèle").arg(i), std::nullopt, QStringLiteral("stl"), 123456,
                                        QStringLiteral("Modèles"), std::nullopt, std::nullopt, std::nullopt);
            object->setTags({QStringLiteral("PLA"), QStringLiteral("Support %1").arg(i % 50)});
            if (i % 10 == 0)
                object->setNotes(QStringLiteral("Imprimé en 0,2 mm, sans support."));
            context.insert(object);
        }
        if (!context.save())
            qFatal("cannot build the store");
        return std::move(*opened);
    }();
    return *container;
}

void removeIndex()
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(indexPath() + QLatin1String(suffix));
}

// A new run of the application: the manager starts afresh on the index file.
void launch()
{
    SearchIndexManager::configure({false, nullptr, indexPath(), {}, 2000});
}

// The entry rows written since the last call (a trigger notes them).
qint64 rowsWritten()
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(indexPath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS writes (n INTEGER);"
                     "CREATE TRIGGER IF NOT EXISTS noteInsert AFTER INSERT ON items BEGIN INSERT INTO writes VALUES (1); END;"
                     "CREATE TRIGGER IF NOT EXISTS noteDelete AFTER DELETE ON items BEGIN INSERT INTO writes VALUES (1); END;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM writes", -1, &statement, nullptr);
    const qint64 count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_exec(db, "DELETE FROM writes", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return count;
}

double cpuMilliseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The processor time of the threads other than this one (the index's), in milliseconds:
// unlike the time to the index written, it does not grow when other processes take the
// processors from the lowered index thread.
struct OtherThreadsTime {
    double process = cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
    double own = cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
    double elapsed() const
    {
        return (cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID) - process) - (cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - own);
    }
};

// One reindex as the catalogue asks for it, timed to the index written.
void reindexOnce(benchmark::State& state, qint64& stall, double& indexThreadMs)
{
    const OtherThreadsTime cpu;
    QElapsedTimer timer;
    bool written = false;
    stall = std::max(stall, longestStall([&] {
        if (!timer.isValid()) {
            timer.start();
            DesktopSearchIndex().reindex(store().mainContext());
            SearchIndexManager::whenUpdated().then(QCoreApplication::instance(), [&] { written = true; });
        }
        return written;
    }));
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    indexThreadMs = std::max(indexThreadMs, cpu.elapsed());
}

void BM_Reindex_FirstBuild(benchmark::State& state)
{
    store();
    qint64 stall = 0;
    double indexThreadMs = 0;
    PeakMemory memory;
    for (auto _ : state) {
        removeIndex();
        launch();
        memory.before();
        reindexOnce(state, stall, indexThreadMs);
        memory.after();
    }
    state.counters["objects"] = objectCount();
    state.counters["entries"] = double(SearchIndex::titles(indexPath(), QLatin1String(SearchIndexManager::objectsSearchDomain))->size());
    state.counters["longestStallMs"] = double(stall);
    state.counters["indexThreadCpuMs"] = indexThreadMs;
    memory.report(state);
}

void BM_Reindex_RelaunchUnchanged(benchmark::State& state)
{
    store();
    launch();
    SearchIndexManager::reindexCatalog(store());
    SearchIndexManager::whenUpdated().waitForFinished();
    rowsWritten();
    qint64 stall = 0;
    double indexThreadMs = 0;
    qint64 written = 0;
    for (auto _ : state) {
        launch();
        reindexOnce(state, stall, indexThreadMs);
        written += rowsWritten();
    }
    state.counters["rowsWritten"] = double(written);
    state.counters["longestStallMs"] = double(stall);
    state.counters["indexThreadCpuMs"] = indexThreadMs;
}

void BM_Reindex_RelaunchOneInAThousandChanged(benchmark::State& state)
{
    store();
    launch();
    SearchIndexManager::reindexCatalog(store());
    SearchIndexManager::whenUpdated().waitForFinished();
    auto objects = store().mainContext().fetch<Object3D>();
    qint64 stall = 0;
    double indexThreadMs = 0;
    qint64 written = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (qsizetype i = 0; i < objects->size(); i += 1000)
            (*objects)[i]->setMaterial(QStringLiteral("PETG %1").arg(round));
        if (!store().mainContext().save())
            qFatal("cannot save");
        rowsWritten();
        launch();
        reindexOnce(state, stall, indexThreadMs);
        written = rowsWritten();
    }
    state.counters["rowsWritten"] = double(written);
    state.counters["longestStallMs"] = double(stall);
    state.counters["indexThreadCpuMs"] = indexThreadMs;
}

// The former reindex at every launch: the entries made from the catalogue's records and all
// written again, on the GUI thread (the catalogue's list is fetched before, as it was then).
void BM_FormerReindex_GuiThread(benchmark::State& state)
{
    store();
    SearchIndexManager::configure({});
    auto objects = CatalogFetches::objectsByName(store().mainContext());
    if (!objects)
        qFatal("cannot fetch the catalogue");
    auto index = SearchIndex::open(indexPath());
    if (!index)
        qFatal("cannot open the index");
    rowsWritten();
    qint64 stall = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        stall = std::max(stall, longestStall([&] {
            timer.start();
            QList<SearchableItem> items;
            items.reserve(objects->size());
            for (const Object3D* object : std::as_const(*objects))
                items.append(ObjectSearchEntry::of(*object));
            if (!(*index)->index(items))
                qFatal("cannot write the index");
            state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
            return true;
        }));
    }
    state.counters["rowsWritten"] = double(rowsWritten());
    state.counters["longestStallMs"] = double(stall);
}

// The floor of the stall measure: the event loop turning for 600 ms with nothing asked (on a
// loaded machine the GUI thread itself is kept waiting for a processor now and then).
void BM_NoWork_Floor(benchmark::State& state)
{
    store();
    qint64 stall = 0;
    for (auto _ : state) {
        bool over = false;
        QTimer::singleShot(600, [&] { over = true; });
        stall = std::max(stall, longestStall([&] { return over; }));
    }
    state.counters["longestStallMs"] = double(stall);
}

} // namespace

BENCHMARK(BM_NoWork_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Reindex_FirstBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Reindex_RelaunchUnchanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Reindex_RelaunchOneInAThousandChanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FormerReindex_GuiThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SearchIndexManager::configure({});
    return 0;
}
