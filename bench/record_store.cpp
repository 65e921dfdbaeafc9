// The record store against plain SQLite statements on the same tables, in one run:
//  - insert and save N objects, each with a 30 KB thumbnail;
//  - reopen and fetch every object sorted by name (the record layer never reads a thumbnail);
//  - count the objects;
//  - change one property on 1,000 objects and save.
// N is 100,000 unless OVRANE_BENCH_OBJECTS says otherwise. The plain peer reads each column
// into the Qt value a caller would use (QString, QDateTime, QUrl, QStringList…).
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Persistence/SchemaSql.h"
#include "Persistence/ValueCoding.h"
#include "Store/CatalogSchema.h"
#include "Store/Object3D.h"

#include <QCollator>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "PlainSqliteRows.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <numeric>
#include <random>

#include <QFile>
#include <QUuid>

namespace {

// Runs the same insert, sorted fetch, count and update work through the record layer and through
// hand-written SQLite, each on its own store file. The two insert benchmarks create those files,
// and the later benchmarks read or change what they left, so the inserts must run first and with
// the same object count. Both sides take their names and thumbnail from shared lists that are
// built once, and the plain side takes its tables and columns from the same schema. The temporary
// folder holds both stores until the process ends.
int objectCount()
{
    // Read once, so inserts and later checks agree on N. An unset variable, text that is not a
    // number, zero or a negative value all give 100,000.
    static const int count = [] {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue("OVRANE_BENCH_OBJECTS", &ok);
        return ok && value > 0 ? value : 100000;
    }();
    return count;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString recordsPath() { return folder().filePath(QStringLiteral("records.store")); }
QString plainPath() { return folder().filePath(QStringLiteral("plain.store")); }

const QByteArray& thumbnail()
{
    static const QByteArray bytes = [] {
        // Left uninitialized because the loop below writes all 30,720 bytes. The fixed generator
        // seed makes the content the same in each run.
        QByteArray data(30 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(7);
        for (char& c : data)
            c = char(generator.generate());
        return data;
    }();
    return bytes;
}

// Names in a shuffled order, so the sort has work to do.
const std::vector<QString>& names()
{
    static const std::vector<QString> list = [] {
        std::vector<int> order(static_cast<size_t>(objectCount()));
        std::iota(order.begin(), order.end(), 0);
        // The seed is fixed, so both stores receive the names in the same insertion order.
        std::shuffle(order.begin(), order.end(), std::mt19937(11));
        std::vector<QString> out;
        out.reserve(order.size());
        for (int i : order)
            out.push_back(QStringLiteral("Pièce %1 – modèle").arg(i));
        return out;
    }();
    return list;
}

std::unique_ptr<ModelContainer> openRecords()
{
    auto container = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(recordsPath()));
    // qFatal ends the process, so the result is only dereferenced below when a container was
    // opened.
    if (!container)
        qFatal("cannot open the record store: %s", qPrintable(container.error().message));
    return std::move(*container);
}

sqlite3* openPlain()
{
    sqlite3* db = nullptr;
    sqlite3_open(plainPath().toUtf8().constData(), &db);
    // With WAL and NORMAL, SQLite syncs at checkpoints and not at each commit, which lowers the
    // cost of the COMMITs timed below. The caller owns the returned connection.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    return db;
}

const EntityDescription& objectEntity() { return CatalogSchema::schema().entity(CatalogSchema::object3D); }

QString selectColumns()
{
    // The key comes first, so the property at position i of rowColumns is result column i + 1.
    // Readers of this SELECT depend on that order.
    QStringList columns{QStringLiteral("_pk")};
    for (int p : SchemaSql::rowColumns(objectEntity()))
        columns.append(quotedIdentifier(objectEntity().property(p).name));
    return columns.join(QStringLiteral(", "));
}

void removeStore(const QString& path)
{
    // In WAL mode SQLite keeps companion files beside the database, and they have to go too for a
    // fresh start. QFile::remove just returns false for a file that does not exist.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

void BM_InsertAndSave_Records(benchmark::State& state)
{
    for (auto _ : state) {
        // Deleting the previous store is not timed, but opening the new one is, as on the plain
        // side, where the tables are also created within the timed part.
        state.PauseTiming();
        removeStore(recordsPath());
        state.ResumeTiming();
        auto container = openRecords();
        ModelContext& context = container->mainContext();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const QString& name : names()) {
            auto* object = new Object3D(name, QUrl::fromLocalFile(QStringLiteral("/home/u/Modèles/") + name + QStringLiteral(".stl")),
                                        QStringLiteral("stl"), 123456, QStringLiteral("Modèles"), std::nullopt, now, now);
            object->setTags({QStringLiteral("PLA"), QStringLiteral("Favori")});
            object->setThumbnailData(thumbnail());
            context.insert(object);
        }
        // A single save covers all N objects, the counterpart of the single transaction in the
        // plain version. The container is then destroyed at the end of the loop body, so closing
        // it is timed as well.
        if (!context.save())
            state.SkipWithError("save failed");
    }
    state.counters["objects"] = objectCount();
}

void BM_InsertAndSave_Plain(benchmark::State& state)
{
    const EntityDescription& entity = objectEntity();
    const QList<int> columns = SchemaSql::rowColumns(entity);
    QStringList columnNames{QStringLiteral("_pk")};
    QStringList parameters{QStringLiteral("?")};
    // Names and placeholders grow together, so each column keeps its own parameter: the key is
    // number 1 and the first property number 2.
    for (int p : columns) {
        columnNames.append(quotedIdentifier(entity.property(p).name));
        parameters.append(QStringLiteral("?"));
    }
    const QByteArray insertRow = QStringLiteral("INSERT INTO \"Object3D\" (%1) VALUES (%2)")
                                     .arg(columnNames.join(QStringLiteral(", ")), parameters.join(QStringLiteral(", ")))
                                     .toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        removeStore(plainPath());
        state.ResumeTiming();
        sqlite3* db = openPlain();
        // The tables must exist before the INSERT statements are prepared, since SQLite resolves
        // table and column names at that point.
        for (const QString& statement : SchemaSql::createStatements(CatalogSchema::schema()))
            sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_stmt* row = nullptr;
        sqlite3_stmt* blob = nullptr;
        sqlite3_prepare_v2(db, insertRow.constData(), -1, &row, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO \"Object3D_thumbnailData\" (_pk, value) VALUES (?, ?)", -1, &blob, nullptr);
        // One transaction for all rows; without it SQLite would commit after each INSERT, and the
        // commits would dominate the time.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        qint64 key = 0;
        for (const QString& name : names()) {
            // Keys run from 1 to N without gaps, and the plain update benchmark computes its keys
            // from that.
            ++key;
            // These three buffers are bound with SQLITE_STATIC, so SQLite keeps only their
            // addresses. They have to stay alive and unchanged until the row has been stepped.
            const QByteArray utf8 = name.toUtf8();
            // toEncoded percent-encodes the accented letters, so "Modèles" is stored as
            // "Mod%C3%A8les".
            const QByteArray url = QUrl::fromLocalFile(QStringLiteral("/home/u/Modèles/") + name + QStringLiteral(".stl")).toEncoded();
            const QByteArray identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
            sqlite3_bind_int64(row, 1, key);
            int index = 2;
            // The branches go from special to general: relationships and unset optional values
            // become NULL, then named properties get their sample values, then the type decides.
            // Moving the string test ahead of the named ones would replace the name and the
            // extension with the generic value. The three optional file properties are exempt from
            // NULL because the record version sets them too.
            for (int p : columns) {
                const PropertyDescription& property = entity.property(p);
                const QString& n = property.name;
                if (property.isRelationship || (property.attribute.optional && n != QLatin1String("fileURL")
                                                && n != QLatin1String("fileCreationDate") && n != QLatin1String("fileModificationDate")))
                    sqlite3_bind_null(row, index);
                else if (n == QLatin1String("name"))
                    sqlite3_bind_text(row, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
                else if (n == QLatin1String("fileURL"))
                    sqlite3_bind_text(row, index, url.constData(), int(url.size()), SQLITE_STATIC);
                else if (n == QLatin1String("fileExtension"))
                    sqlite3_bind_text(row, index, "stl", 3, SQLITE_STATIC);
                else if (n == QLatin1String("sourceFolderName"))
                    sqlite3_bind_text(row, index, "Modèles", -1, SQLITE_STATIC);
                else if (n == QLatin1String("searchIdentifier"))
                    sqlite3_bind_text(row, index, identifier.constData(), int(identifier.size()), SQLITE_STATIC);
                else if (n == QLatin1String("tags"))
                    sqlite3_bind_text(row, index, "[\"PLA\",\"Favori\"]", -1, SQLITE_STATIC);
                else if (n == QLatin1String("fileSize"))
                    sqlite3_bind_int64(row, index, 123456);
                else if (property.attribute.type == AttributeType::date)
                    sqlite3_bind_int64(row, index, now);
                else if (property.attribute.type == AttributeType::string)
                    sqlite3_bind_text(row, index, "", 0, SQLITE_STATIC);
                else if (property.attribute.type == AttributeType::stringList)
                    sqlite3_bind_text(row, index, "[]", 2, SQLITE_STATIC);
                else if (property.attribute.type == AttributeType::real)
                    sqlite3_bind_double(row, index, 0);
                else
                    sqlite3_bind_int64(row, index, 0);
                // Advances for NULL columns as well, or all later values would land one column too
                // early. As each parameter is bound anew for each row, nothing carries over from
                // the previous one.
                ++index;
            }
            sqlite3_step(row);
            // A stepped statement must be reset before it accepts new bindings; the reset keeps
            // the compiled statement for the next row.
            sqlite3_reset(row);
            // The thumbnail goes into a table of its own under the same key, so reading the main
            // row does not touch its 30 KB.
            sqlite3_bind_int64(blob, 1, key);
            sqlite3_bind_blob(blob, 2, thumbnail().constData(), int(thumbnail().size()), SQLITE_STATIC);
            sqlite3_step(blob);
            sqlite3_reset(blob);
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError("commit failed");
        // Both statements are finalized before the close, because sqlite3_close refuses a
        // connection that still has open statements.
        sqlite3_finalize(row);
        sqlite3_finalize(blob);
        sqlite3_close(db);
    }
    state.counters["objects"] = objectCount();
}

void BM_FetchAllSortedByName_Records(benchmark::State& state)
{
    qint64 seen = 0;
    for (auto _ : state) {
        // A new container in each round means the objects are built from the file again and not
        // found in an earlier context. Opening the store is therefore part of the measured time.
        auto container = openRecords();
        auto objects = container->mainContext().fetch<Object3D>(FetchDescriptor<Object3D>::sorted({{Object3D::Property::name, true}}));
        if (!objects || objects->size() != objectCount())
            state.SkipWithError("fetch failed");
        // Summed over the rounds and divided by their number below: 3 rounds of 100,000 give
        // 300,000 / 3 = 100,000.
        seen += objects->size();
        benchmark::DoNotOptimize(objects->first()->name());
        state.PauseTiming();
        container.reset(); // closing 100,000 records is not part of the fetch
        state.ResumeTiming();
    }
    state.counters["objects"] = double(seen) / double(state.iterations());
}

// The plain statement: the same columns, ORDER BY name, each column made into its Qt value.
void readPlain(benchmark::State& state, const char* orderBy, bool collate)
{
    // When orderBy names the LOCALIZED collation, collate must be true, since SQLite cannot
    // prepare a statement that uses an unregistered collation.
    const EntityDescription& entity = objectEntity();
    const QList<int> columns = SchemaSql::rowColumns(entity);
    const QByteArray sql = (QStringLiteral("SELECT ") + selectColumns() + QStringLiteral(" FROM \"Object3D\" ORDER BY ")
                            + QLatin1String(orderBy))
                               .toUtf8();
    // Declared outside the loop because SQLite keeps only its address as the callback's context,
    // so it must outlive each use of the connections.
    QCollator collator(QLocale(QLocale::French, QLocale::France));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digit runs compare as numbers, so "Pièce 2" sorts before "Pièce 10"; the plain byte order
    // puts "Pièce 10" first because '1' is less than '2'.
    collator.setNumericMode(true);
    for (auto _ : state) {
        sqlite3* db = openPlain();
        if (collate) {
            // A collation belongs to one connection, so it is registered again for each one opened
            // here.
            sqlite3_create_collation(db, "LOCALIZED", SQLITE_UTF8, &collator,
                                     [](void* context, int n1, const void* s1, int n2, const void* s2) {
                                         const auto* c = static_cast<QCollator*>(context);
                                         // The lengths are byte counts and the text need not end
                                         // in a null byte, so both are passed to fromUtf8. These
                                         // two conversions happen at each comparison of the sort
                                         // and are part of this variant's cost.
                                         return c->compare(QString::fromUtf8(static_cast<const char*>(s1), n1),
                                                           QString::fromUtf8(static_cast<const char*>(s2), n2));
                                     });
        }
        measurePlainSelect(state, db, sql, entity, columns, size_t(objectCount()));
    }
}

void BM_FetchAllSortedByName_Plain(benchmark::State& state) { readPlain(state, "name", false); }
void BM_FetchAllSortedByName_PlainLocaleCollation(benchmark::State& state) { readPlain(state, "name COLLATE LOCALIZED", true); }

void BM_FetchCount_Records(benchmark::State& state)
{
    // Opened once, so the loop times the count alone, without the cost of opening.
    auto container = openRecords();
    for (auto _ : state) {
        auto count = container->mainContext().fetchCount<Object3D>();
        if (!count || *count != objectCount())
            state.SkipWithError("count failed");
    }
}

void BM_FetchCount_Plain(benchmark::State& state)
{
    sqlite3* db = openPlain();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM \"Object3D\"", -1, &statement, nullptr);
    for (auto _ : state) {
        sqlite3_step(statement);
        // The value is read before the reset, which discards the current row.
        if (sqlite3_column_int64(statement, 0) != objectCount())
            state.SkipWithError("count failed");
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

void BM_Change1000AndSave_Records(benchmark::State& state)
{
    auto container = openRecords();
    // All objects are loaded before the loop, so the timed part is setting 1,000 properties and
    // saving them.
    auto objects = container->mainContext().fetch<Object3D>().value();
    qint64 rating = 0;
    for (auto _ : state) {
        // Each round writes a rating that differs from the last one, so there is a real change to
        // save each time.
        ++rating;
        // The changes are spread over the whole list: with 100,000 objects the step is 100, giving
        // positions 0, 100, up to 99,900.
        for (int i = 0; i < 1000; ++i)
            objects[i * (objectCount() / 1000)]->setRating(rating);
        if (!container->mainContext().save())
            state.SkipWithError("save failed");
    }
}

void BM_Change1000AndSave_Plain(benchmark::State& state)
{
    sqlite3* db = openPlain();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "UPDATE \"Object3D\" SET \"rating\" = ? WHERE _pk = ?", -1, &statement, nullptr);
    qint64 rating = 0;
    for (auto _ : state) {
        ++rating;
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < 1000; ++i) {
            sqlite3_bind_int64(statement, 1, rating);
            // Keys start at 1, hence the offset: with 100,000 rows the updates reach keys 1, 101,
            // up to 99,901, spread across the table like the record version's changes.
            sqlite3_bind_int64(statement, 2, 1 + i * (objectCount() / 1000));
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError("commit failed");
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

} // namespace

// Benchmarks run in the order registered here, which puts the inserts before everything that needs
// their stores. UseRealTime reports elapsed time, so waiting for the disk counts, which CPU time
// would leave out.
BENCHMARK(BM_InsertAndSave_Records)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertAndSave_Plain)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FetchAllSortedByName_Records)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FetchAllSortedByName_Plain)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FetchAllSortedByName_PlainLocaleCollation)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// No iteration count is set for the two counts, so the library repeats these short queries until
// the timing is steady enough.
BENCHMARK(BM_FetchCount_Records)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FetchCount_Plain)->Unit(benchmark::kMicrosecond);
// The updates come last, so the fetches above read the stores as the inserts left them.
BENCHMARK(BM_Change1000AndSave_Records)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Change1000AndSave_Plain)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
