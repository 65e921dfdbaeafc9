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

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>

namespace {

int objectCount()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("OVRANE_BENCH_OBJECTS", &ok);
    return ok && value > 0 ? value : 100000;
}

QTemporaryDir* dataFolder = nullptr;
UserDefaults* defaults = nullptr;

QString storePath() { return dataFolder->filePath(QStringLiteral("default.store")); }

void buildStore()
{
    defaults->setValue(QString::fromLatin1(OvraneDataController::iCloudSyncEnabledKey), false);
    OvraneDataController controller({dataFolder->path(), defaults});
    ModelContext& context = controller.container().mainContext();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < objectCount(); ++i) {
        const QString name = QStringLiteral("Pièce %1 – modèle").arg(i);
        auto* object = new Object3D(name, QUrl::fromLocalFile(QStringLiteral("/home/u/Modèles/") + name + QStringLiteral(".stl")),
                                    QStringLiteral("stl"), 123456, QStringLiteral("Modèles"), QByteArray(200, 'b'), now, now);
        object->setTags({QStringLiteral("PLA"), QStringLiteral("Favori")});
        context.insert(object);
    }
    if (!context.save())
        qFatal("cannot build the store");
}

void BM_OpenAndReadAll_DataController(benchmark::State& state)
{
    for (auto _ : state) {
        auto controller = std::make_unique<OvraneDataController>(OvraneDataController::Environment{dataFolder->path(), defaults});
        auto objects = controller->container().mainContext().fetch<Object3D>();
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
    const QByteArray sql = QStringLiteral("SELECT %1 FROM \"Object3D\"").arg(names.join(QStringLiteral(", "))).toUtf8();
    const QByteArray path = storePath().toUtf8();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
        std::vector<std::vector<QVariant>> rows;
        rows.reserve(size_t(objectCount()));
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<QVariant> values;
            values.reserve(size_t(columns.size()) + 1);
            values.emplace_back(QVariant::fromValue<qint64>(sqlite3_column_int64(statement, 0)));
            int index = 1;
            for (int p : columns) {
                const PropertyDescription& property = entity.property(p);
                if (property.isRelationship || sqlite3_column_type(statement, index) == SQLITE_NULL) {
                    values.emplace_back();
                } else {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
                    const int size = sqlite3_column_bytes(statement, index);
                    switch (property.attribute.type) {
                    case AttributeType::string:
                        values.emplace_back(QString::fromUtf8(text, size));
                        break;
                    case AttributeType::url:
                        values.emplace_back(QUrl::fromEncoded(QByteArray(text, size)));
                        break;
                    case AttributeType::stringList:
                        values.emplace_back(ValueCoding::decodeStringList(QByteArray(text, size)));
                        break;
                    case AttributeType::date:
                        values.emplace_back(QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(statement, index), Qt::UTC));
                        break;
                    case AttributeType::real:
                        values.emplace_back(sqlite3_column_double(statement, index));
                        break;
                    case AttributeType::boolean:
                        values.emplace_back(sqlite3_column_int64(statement, index) != 0);
                        break;
                    case AttributeType::data:
                        values.emplace_back(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, index)), size));
                        break;
                    case AttributeType::integer:
                        values.emplace_back(QVariant::fromValue<qint64>(sqlite3_column_int64(statement, index)));
                        break;
                    }
                }
                ++index;
            }
            rows.push_back(std::move(values));
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        if (rows.size() != size_t(objectCount()))
            state.SkipWithError("select failed");
        benchmark::DoNotOptimize(rows.front().front());
        state.PauseTiming();
        rows.clear();
        state.ResumeTiming();
    }
    state.counters["objects"] = objectCount();
}

void BM_OpenOnly_DataController(benchmark::State& state)
{
    for (auto _ : state) {
        OvraneDataController controller({dataFolder->path(), defaults});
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
        sqlite3_prepare_v2(db, "SELECT count(*) FROM \"Object3D\"", -1, &statement, nullptr);
        sqlite3_step(statement);
        if (sqlite3_column_int64(statement, 0) != objectCount())
            state.SkipWithError("count failed");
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
    QTemporaryDir settings;
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()).constData(), 1);
    QCoreApplication application(argc, argv);
    QTemporaryDir data;
    UserDefaults benchDefaults(QStringLiteral("StoreSetupBenchmark"));
    dataFolder = &data;
    defaults = &benchDefaults;
    buildStore();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
