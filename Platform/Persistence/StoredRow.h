#pragma once

#include "Persistence/Schema.h"
#include "Persistence/ValueCoding.h"

#include <QByteArray>
#include <QList>

class Statement;

// The attribute values of one stored row as SQLite gave them, kept in one block so that a
// record read from the store decodes a property only when it is first read (a catalogue of
// 100,000 objects is listed without making 100,000 URLs, dates and string lists). The block
// holds a mask of NULL columns, one 8-byte cell per property (an integer or a real in place,
// or where the property's bytes lie) and then the bytes of every text and blob. It never
// changes once read, so copies share it.
class StoredRow {
public:
    StoredRow() = default;

    // The attribute columns of the statement's current row; `columns` are the properties of
    // the columns from 1 on (column 0 is the key), relationships among them skipped.
    static StoredRow read(const Statement& statement, const EntityDescription& entity, const QList<int>& columns);

    bool isEmpty() const { return m_block.isEmpty(); }
    // The properties the row holds a value for.
    quint64 properties() const { return m_properties; }
    // The raw value of a property the row holds.
    ValueCoding::RawValue value(const EntityDescription& entity, int property) const;

private:
    QByteArray m_block;
    quint64 m_properties = 0;
};
