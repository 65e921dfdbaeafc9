#pragma once

#include "Persistence/StoredRows.h"

#include <QList>

#include <cstddef>
#include <vector>

class ModelContext;
class Record;

// Rows read by another context on their way to becoming this context's records a slice at a
// time (ModelContext::adoptSomeRows, then finishAdoption), so that many rows never hold the
// adopting thread for long. Between slices the context is used as ever: what it saves or merges
// meanwhile is read again when the adoption ends. A value owned by whoever adopts.
class RowAdoption {
public:
    RowAdoption(StoredRows rows, quint64 watch) : m_rows(std::move(rows)), m_watch(watch) {}

    bool isComplete() const { return m_next >= m_rows.rows.size(); }
    qsizetype rowCount() const { return qsizetype(m_rows.rows.size()); }
    quint64 watch() const { return m_watch; }

private:
    friend class ModelContext;
    StoredRows m_rows;
    quint64 m_watch = 0;
    size_t m_next = 0;            // the first row not made into a record yet
    QList<Record*> m_records;     // made (or already known) so far, in the rows' order
    std::vector<qint64> m_keys;   // the key of each of them, looked at without the record
};
