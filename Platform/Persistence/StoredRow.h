#pragma once

#include "Persistence/Schema.h"
#include "Persistence/ValueCoding.h"

#include <QByteArray>
#include <QList>

class Statement;

// The attribute values of one stored row as SQLite gave them, kept in one block so that a
// record read from the store decodes a property only when it is first read (a catalogue of
// 100,000 objects is listed without making 100,000 URLs, dates and string lists). The block
// holds a mask of NULL columns, one 8-byte cell per property it holds (an integer or a real in
// place, or where the property's bytes lie) and then the bytes of every text and blob. It never
// changes once read, so copies share it. The rows of one fetch are copied one after the
// other into shared blocks of a `StoredRowArena` (one allocation per run of rows, not per row).
class StoredRowArena;

class StoredRow {
public:
    StoredRow() = default;

    // The attribute columns of the statement's current row; `columns` are the properties of
    // the columns from 1 on (column 0 is the key), relationships among them skipped.
    static StoredRow read(const Statement& statement, const EntityDescription& entity, const QList<int>& columns,
                          StoredRowArena& arena);

    bool isEmpty() const { return m_data == nullptr; }
    // The properties the row holds a value for.
    quint64 properties() const { return m_properties; }
    // The raw value of a property the row holds (NULL for one it does not).
    ValueCoding::RawValue value(const EntityDescription& entity, int property) const;

private:
    QByteArray m_block;           // the arena's block the row lies in, kept alive by the row
    const char* m_data = nullptr; // the row's start in it
    quint64 m_properties = 0;
};

// Blocks the rows of a fetch are copied into: a row takes the next bytes of the current block,
// and a block is released once the last row in it goes. A block is written only through the
// arena, before the row that shares it is handed out, and never after.
class StoredRowArena {
public:
    // Room for `size` bytes: the block that holds them and where they start.
    char* allocate(qsizetype size, QByteArray& block);

private:
    static constexpr qsizetype blockSize = 64 * 1024;

    QByteArray m_block;
    char* m_free = nullptr;
    qsizetype m_left = 0;
};
