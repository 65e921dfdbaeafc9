// Opening the catalogue store at launch against reading the same file with plain SQLite, on a
// store of N objects (100,000 unless OVRANE_BENCH_OBJECTS says otherwise), in one run:
//  - the data controller's set-up (preference, version check, table check, key allocation),
//    then a fetch of every object, against sqlite3_open and a SELECT of every row turned into
//    the Qt values a caller would use;
//  - the set-up alone against sqlite3_open and a count.
#include "Defaults/UserDefaults.h"
#include "Persistence/ModelContext.h"
#include "Persistence/SchemaSql.h"
#include "Persistence/ValueCoding.h"
#include "Store/CatalogSchema.h"
#include "Store/Object3D.h"
#include "Store/OvraneDataController.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include "PlainSqliteRows.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>

namespace {

// Unset, non-numeric, zero and negative values fall back to 100000: "250" gives 250, "abc" and
// "-5" give 100000. The variable is read again on each call, so it must not change between the
// build and the checks that compare against it.
int objectCount()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("OVRANE_BENCH_OBJECTS", &ok);
    return ok && value > 0 ? value : 100000;
}

// Both point at locals of main, which sets them before the store is built and before a benchmark
// body runs; nothing here owns or deletes them.
QTemporaryDir* dataFolder = nullptr;
UserDefaults* defaults = nullptr;

// Must name the file the data controller creates in this folder, since the plain SQLite runs open
// it directly.
QString storePath() { return dataFolder->filePath(QStringLiteral("default.store")); }

void buildStore()
{
    // Written before the controller is made, because its set-up reads the preferences.
    defaults->setValue(QString::fromLatin1(OvraneDataController::cloudSyncEnabledKey), false);
    OvraneDataController controller({dataFolder->path(), defaults, std::nullopt});
    ModelContext& context = controller.container().mainContext();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < objectCount(); ++i) {
        const QString name = QStringLiteral("Pièce %1 – modèle").arg(i);
        auto* object = new Object3D(name, QUrl::fromLocalFile(QStringLiteral("/home/u/Modèles/") + name + QStringLiteral(".stl")),
                                    QStringLiteral("stl"), 123456, QStringLiteral("Modèles"), QByteArray(200, 'b'), now, now);
        object->setTags({QStringLiteral("PLA"), QStringLiteral("Favori")});
        context.insert(object);
    }
    // One save for all the objects; the controller then goes out of scope, so each benchmark opens
    // the store anew.
    if (!context.save())
        qFatal("cannot build the store");
}

void BM_OpenAndReadAll_DataController(benchmark::State& state)
{
    for (auto _ : state) {
        // Held by pointer so that it can be destroyed while the clock is paused, leaving only
        // set-up and fetch in the time.
        auto controller = std::make_unique<OvraneDataController>(OvraneDataController::Environment{dataFolder->path(), defaults, std::nullopt});
        auto objects = controller->container().mainContext().fetch<Object3D>();
        // A store held in memory would not be the file the peer reads, so it counts as a failure
        // even if the number of objects is right.
        if (!objects || objects->size() != objectCount() || controller->isInMemory())
            state.SkipWithError("fetch failed");
        benchmark::DoNotOptimize(objects->front()->name());
        state.PauseTiming();
        controller.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = objectCount();
}

void BM_OpenAndReadAll_PlainSQLite(benchmark::State& state)
{
    const EntityDescription& entity = CatalogSchema::schema().entity(CatalogSchema::object3D);
    const QList<int> columns = SchemaSql::rowColumns(entity);
    QStringList names{QStringLiteral("_pk")};
    for (int p : columns)
        names.append(quotedIdentifier(entity.property(p).name));
    // The key comes first, then the columns in the order of the list handed to measurePlainSelect,
    // so entry i of that list is result column i + 1. Built outside the loop, the text costs no
    // measured time.
    const QByteArray sql = QStringLiteral("SELECT %1 FROM \"Object3D\"").arg(names.join(QStringLiteral(", "))).toUtf8();
    const QByteArray path = storePath().toUtf8();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database.
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        measurePlainSelect(state, db, sql, entity, columns, size_t(objectCount()));
    }
    state.counters["objects"] = objectCount();
}

void BM_OpenOnly_DataController(benchmark::State& state)
{
    for (auto _ : state) {
        // A local of the loop body, so its destruction is timed too, as sqlite3_close is in the
        // peer.
        OvraneDataController controller({dataFolder->path(), defaults, std::nullopt});
        auto count = controller.container().mainContext().fetchCount<Object3D>();
        if (!count || *count != objectCount())
            state.SkipWithError("count failed");
    }
}

void BM_OpenOnly_PlainSQLite(benchmark::State& state)
{
    const QByteArray path = storePath().toUtf8();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* statement = nullptr;
        // SQLite puts off reading the schema until a statement needs it, so opening alone would
        // measure very little.
        sqlite3_prepare_v2(db, "SELECT count(*) FROM \"Object3D\"", -1, &statement, nullptr);
        // One step is enough: count(*) without grouping gives exactly one row, even for an empty
        // table.
        sqlite3_step(statement);
        if (sqlite3_column_int64(statement, 0) != objectCount())
            state.SkipWithError("count failed");
        // Must precede the close, which refuses with SQLITE_BUSY while a statement is still open.
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
}

} // namespace

BENCHMARK(BM_OpenAndReadAll_DataController)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndReadAll_PlainSQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenOnly_DataController)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenOnly_PlainSQLite)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Takes the place of the user's configuration folder, and is set before the application and
    // the defaults are constructed so that neither picks up the real one.
    QTemporaryDir settings;
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()).constData(), 1);
    QCoreApplication application(argc, argv);
    QTemporaryDir data;
    UserDefaults benchDefaults(QStringLiteral("StoreSetupBenchmark"));
    dataFolder = &data;
    defaults = &benchDefaults;
    // Needs both pointers set, and runs before the benchmarks, so building is never part of a
    // measured time.
    buildStore();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
