#include "Persistence/StoredRow.h"

#include "Persistence/Database.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr qsizetype maskSize = sizeof(quint64);
constexpr qsizetype cellSize = sizeof(qint64);

struct BytesCell {
    quint32 offset;
    quint32 size;
};
static_assert(sizeof(BytesCell) == cellSize);

// Cells are kept for the properties the row holds only, in property order.
int cellIndex(quint64 properties, int property)
{
    return std::popcount(properties & ((quint64(1) << property) - 1));
}

} // namespace

char* StoredRowArena::allocate(qsizetype size, QByteArray& block)
{
    // A large row gets a block of its own, so a block wastes at most a quarter of itself.
    if (size > blockSize / 4) {
        block = QByteArray(size, Qt::Uninitialized);
        return block.data();
    }
    if (size > m_left) {
        m_block = QByteArray(blockSize, Qt::Uninitialized);
        m_free = m_block.data(); // taken before the block is shared: it is never detached
        m_left = blockSize;
    }
    char* start = m_free;
    m_free += size;
    m_left -= size;
    block = m_block;
    return start;
}

StoredRow StoredRow::read(const Statement& statement, const EntityDescription& entity, const QList<int>& columns,
                          StoredRowArena& arena)
{
    // The views SQLite gives stay valid until the next step, so the row is measured first and
    // copied into one block of the right size.
    std::array<ValueCoding::RawValue, 64> raw;
    quint64 properties = 0;
    qsizetype bytesSize = 0;
    int column = 1;
    for (int p : columns) {
        const PropertyDescription& property = entity.property(p);
        if (!property.isRelationship) {
            raw[size_t(p)] = ValueCoding::readRaw(statement, column, property.attribute);
            properties |= quint64(1) << p;
            bytesSize += raw[size_t(p)].bytes.size();
        }
        ++column;
    }
    const qsizetype headerSize = maskSize + cellSize * std::popcount(properties);
    const qsizetype size = headerSize + bytesSize;
    StoredRow row;
    row.m_properties = properties;
    char* block = arena.allocate(size, row.m_block);
    row.m_data = block;
    std::memset(block, 0, size_t(headerSize));
    quint64 nulls = 0;
    qsizetype tail = headerSize;
    for (int p : columns) {
        if (!(properties & (quint64(1) << p)))
            continue;
        const ValueCoding::RawValue& value = raw[size_t(p)];
        char* cell = block + maskSize + cellSize * cellIndex(properties, p);
        if (value.isNull)
            nulls |= quint64(1) << p;
        const AttributeType type = entity.property(p).attribute.type;
        if (ValueCoding::storesBytes(type)) {
            const BytesCell bytes{quint32(tail), quint32(value.bytes.size())};
            std::memcpy(cell, &bytes, sizeof bytes);
            if (!value.bytes.isEmpty())
                std::memcpy(block + tail, value.bytes.data(), size_t(value.bytes.size()));
            tail += value.bytes.size();
        } else if (type == AttributeType::real) {
            std::memcpy(cell, &value.real, sizeof value.real);
        } else {
            std::memcpy(cell, &value.integer, sizeof value.integer);
        }
    }
    std::memcpy(block, &nulls, sizeof nulls);
    return row;
}

ValueCoding::RawValue StoredRow::value(const EntityDescription& entity, int property) const
{
    ValueCoding::RawValue raw;
    if (!(m_properties & (quint64(1) << property))) {
        raw.isNull = true; // not read: no cell of its own to look at
        return raw;
    }
    const char* block = m_data;
    quint64 nulls = 0;
    std::memcpy(&nulls, block, sizeof nulls);
    const char* cell = block + maskSize + cellSize * cellIndex(m_properties, property);
    raw.isNull = nulls & (quint64(1) << property);
    const AttributeType type = entity.property(property).attribute.type;
    if (ValueCoding::storesBytes(type)) {
        BytesCell bytes;
        std::memcpy(&bytes, cell, sizeof bytes);
        // A NULL column reads as no bytes at all; an empty text keeps a pointer, as SQLite
        // gives it.
        if (!raw.isNull)
            raw.bytes = QByteArrayView(block + bytes.offset, qsizetype(bytes.size));
    } else if (type == AttributeType::real) {
        std::memcpy(&raw.real, cell, sizeof raw.real);
    } else {
        std::memcpy(&raw.integer, cell, sizeof raw.integer);
    }
    return raw;
}
