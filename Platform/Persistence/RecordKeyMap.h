#pragma once

#include <QtGlobal>

#include <bit>

#include <vector>

class Record;

// A context's live records of one entity by row key: one flat table probed linearly, so making
// 100,000 records costs one cache line per record instead of a node and a rehash cascade.
// A free slot holds the key of the lowest 64-bit integer, which no row of a store has.
// Row keys are nearly always a dense run, so a key's home is the key itself: neighbouring keys
// sit in neighbouring slots and growing the table walks memory in order. Keys that pile up
// (a stride of a power of two) make a long probe; the table then scatters keys by Fibonacci
// hashing from then on.
class RecordKeyMap {
public:
    Record* value(qint64 rowKey) const
    {
        const quint64 key = stored(rowKey);
        if (m_slots.empty())
            return nullptr;
        for (size_t i = home(key);; i = (i + 1) & mask()) {
            const Slot& slot = m_slots[i];
            if (slot.key == key)
                return slot.record;
            if (slot.key == 0)
                return nullptr;
        }
    }

    // The record held for the key, made null first when there is none; valid until the next
    // insertion or removal.
    Record*& slot(qint64 rowKey)
    {
        const quint64 key = stored(rowKey);
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            grow();
        size_t i = home(key);
        size_t probes = 0;
        for (; m_slots[i].key != 0; i = (i + 1) & mask()) {
            if (m_slots[i].key == key)
                return m_slots[i].record;
            if (++probes == longestProbe && !m_scattered) {
                m_scattered = true;
                rehash(m_slots.size());
                return slot(rowKey);
            }
        }
        m_slots[i] = Slot{key, nullptr};
        ++m_count;
        return m_slots[i].record;
    }

    void insert(qint64 key, Record* record) { slot(key) = record; }

    // Removes the key when it holds this record.
    void remove(qint64 rowKey, const Record* record)
    {
        const quint64 key = stored(rowKey);
        if (m_slots.empty())
            return;
        size_t i = home(key);
        for (; m_slots[i].key != key; i = (i + 1) & mask()) {
            if (m_slots[i].key == 0)
                return;
        }
        if (m_slots[i].record != record)
            return;
        // Backward shift: every later slot of the run that may sit at i moves there.
        for (size_t next = (i + 1) & mask(); m_slots[next].key != 0; next = (next + 1) & mask()) {
            const size_t wanted = home(m_slots[next].key);
            const bool between = i <= next ? (wanted > i && wanted <= next) : (wanted > i || wanted <= next);
            if (!between) {
                m_slots[i] = m_slots[next];
                i = next;
            }
        }
        m_slots[i] = Slot{};
        --m_count;
    }

    size_t size() const { return m_count; }

    // Room for `count` keys without growing.
    void reserve(size_t count)
    {
        size_t capacity = m_slots.empty() ? 64 : m_slots.size();
        while (count * 4 > capacity * 3)
            capacity *= 2;
        if (capacity > m_slots.size())
            rehash(capacity);
    }

private:
    struct Slot {
        quint64 key = 0; // stored(row key)
        Record* record = nullptr;
    };

    static quint64 stored(qint64 rowKey) { return quint64(rowKey) ^ (quint64(1) << 63); }
    size_t mask() const { return m_slots.size() - 1; }
    static constexpr size_t longestProbe = 64;
    // Scattered: Fibonacci hashing, under which no stride piles keys up.
    size_t home(quint64 key) const
    {
        return m_scattered ? size_t((key * 0x9E3779B97F4A7C15ull) >> m_shift) : size_t(key) & mask();
    }

    void grow() { rehash(m_slots.empty() ? 64 : m_slots.size() * 2); }

    void rehash(size_t capacity)
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(capacity, Slot{});
        m_shift = 64 - std::countr_zero(quint64(capacity));
        for (const Slot& slot : old) {
            if (slot.key == 0)
                continue;
            size_t i = home(slot.key);
            while (m_slots[i].key != 0)
                i = (i + 1) & mask();
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
    int m_shift = 64;
    bool m_scattered = false;
};
