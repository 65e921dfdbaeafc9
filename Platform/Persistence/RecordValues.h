#pragma once

#include <QVariant>

#include <array>
#include <vector>

// The values a record holds, by property index (at most 64 per entity): a table of slots into
// a list that grows as values are set, so a record read from the store holds only the values
// read so far. A property without a value reads as an invalid QVariant.
class RecordValues {
public:
    RecordValues() { m_slots.fill(absent); }

    const QVariant* find(int property) const
    {
        const quint8 slot = m_slots[size_t(property)];
        return slot == absent ? nullptr : &m_items[slot];
    }
    // The property's value, made invalid first when it has none.
    QVariant& operator[](int property)
    {
        quint8& slot = m_slots[size_t(property)];
        if (slot == absent) {
            if (m_items.empty())
                m_items.reserve(initialCapacity);
            slot = quint8(m_items.size());
            m_items.emplace_back();
        }
        return m_items[slot];
    }

private:
    static constexpr quint8 absent = 0xff;
    // What the catalogue's lists read of a record, in one allocation.
    static constexpr size_t initialCapacity = 12;

    std::array<quint8, 64> m_slots;
    std::vector<QVariant> m_items;
};
