/*
 * Decodes the rows of an SQLite query into lists of QVariant and times that work for a benchmark.
 * The measuring function prepares the statement, hands it to the reader, then finalizes it and
 * closes the connection, so each call needs a newly opened one. The SQL must select an integer
 * first, then one column per entry of the column list in the same order, since values are matched
 * by position alone.
 */
#pragma once

// Reading the object rows with plain SQLite statements: the peer that the record store's
// benchmarks compare against. Values are decoded the way the store decodes them.

#include "Persistence/Schema.h"
#include "Persistence/ValueCoding.h"

#include <QDateTime>
#include <QList>
#include <QUrl>
#include <QVariant>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <vector>

inline std::vector<std::vector<QVariant>> readPlainRows(sqlite3_stmt* statement, const EntityDescription& entity,
                                                         const QList<int>& columns, std::size_t expectedCount)
{
    std::vector<std::vector<QVariant>> rows;
    rows.reserve(expectedCount);
    // An error ends the loop just as the end of the data does; the caller can tell only from the
    // number of rows.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<QVariant> values;
        values.reserve(size_t(columns.size()) + 1);
        values.emplace_back(QVariant::fromValue<qint64>(sqlite3_column_int64(statement, 0)));
        int index = 1;
        for (int p : columns) {
            const PropertyDescription& property = entity.property(p);
            // A relationship becomes an invalid QVariant but still uses up a statement column:
            // with columns {4, 7}, property 7 is read from column 2 whatever property 4 is.
            if (property.isRelationship || sqlite3_column_type(statement, index) == SQLITE_NULL) {
                values.emplace_back();
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
                // Asked after sqlite3_column_text, so that it counts the bytes of the UTF-8 text
                // just produced.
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
    return rows;
}

// Says whether sqlite3_close counts in the measured time; finalizing the statement counts either
// way.
enum class PlainClosing { timed, untimed };

// One measured plain reading: the statement prepared on the open database, every row read,
// the database closed (outside the timing when the other side's closing is not timed either),
// and the rows let go outside the timing.
inline void measurePlainSelect(benchmark::State& state, sqlite3* db, const QByteArray& sql, const EntityDescription& entity,
                               const QList<int>& columns, std::size_t expectedCount,
                               PlainClosing closing = PlainClosing::timed)
{
    sqlite3_stmt* statement = nullptr;
    // On failure the statement stays null: stepping it yields no row and finalizing it does
    // nothing, so the row count check reports it.
    sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
    std::vector<std::vector<QVariant>> rows = readPlainRows(statement, entity, columns, expectedCount);
    // Must precede the close, which would otherwise return SQLITE_BUSY and leave the connection
    // open.
    sqlite3_finalize(statement);
    if (closing == PlainClosing::untimed)
        state.PauseTiming();
    sqlite3_close(db);
    if (closing == PlainClosing::untimed)
        state.ResumeTiming();
    if (rows.size() != expectedCount) {
        state.SkipWithError("select failed");
        return;
    }
    // Reading the first value needs a row, so expectedCount must be at least 1.
    benchmark::DoNotOptimize(rows.front().front());
    state.PauseTiming();
    rows.clear();
    state.ResumeTiming();
}
