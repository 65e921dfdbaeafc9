#pragma once

#include "Persistence/FetchDescriptor.h"
#include "Persistence/RecordValues.h"
#include "Persistence/StoredRow.h"

#include <QList>
#include <QString>

#include <vector>

// The answer of a fetch read by one context (on a worker, with a connection of its own) for
// another context to make into its records (ModelContext::adoptRows): every row as SQLite gave
// it, the values the reader was asked to decode already decoded, the to-one keys, in the
// fetch's order. A value: moved from the reading thread to the adopting one, never shared.
struct StoredRows {
    struct Row {
        qint64 key = 0;
        StoredRow stored;
        RecordValues decoded;     // the values decoded by the reader
        quint64 decodedMask = 0;  // which properties `decoded` holds
    };

    QString storeIdentifier;
    int entity = -1;
    FetchDescriptor<> descriptor;
    QList<int> columns;          // the row columns read, as ModelContext reads them
    QList<int> toOneProperties;  // the to-one relationships among them, in column order
    std::vector<Row> rows;
    std::vector<qint64> toOneKeys; // per row, one key per to-one property (0: none)
};
