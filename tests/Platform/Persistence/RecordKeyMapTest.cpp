/*
 * Checks RecordKeyMap against a std::map filled with the same pairs. Both lose the same entries,
 * then lookups of present and absent keys must agree; a last step writes through the reference
 * that slot returns. The record pointers are computed from the keys, so no Record is built.
 */
#include "Persistence/RecordKeyMap.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace {

Record* recordFor(qint64 key)
{
    // The 8 keeps the pointer non-null even for key 0, so a held key differs from the nullptr of a
    // missing one.
    return reinterpret_cast<Record*>(quintptr(key) * 16 + 8); // never read, only compared
}

} // namespace

// Runs, strides and negative keys through growth and removals: every key still held is found,
// every removed one is gone, and a removal naming another record keeps the entry.
TEST(RecordKeyMap, FindsEveryKeyItHoldsThroughGrowthAndRemovals)
{
    RecordKeyMap map;
    std::map<qint64, Record*> expected;
    for (qint64 key = 1; key <= 3000; ++key)
        expected[key] = recordFor(key);
    for (qint64 key = 1; key <= 500; ++key)
        expected[key * 65536] = recordFor(key * 65536);
    for (qint64 key : {qint64(0), qint64(-1), qint64(-65536), std::numeric_limits<qint64>::max()})
        expected[key] = recordFor(key);
    for (const auto& [key, record] : expected)
        map.insert(key, record);
    EXPECT_EQ(map.size(), expected.size());

    int turn = 0;
    for (auto it = expected.begin(); it != expected.end();) {
        // Counting starts at the lowest key, so -65536 goes, -1 and 0 stay, 1 goes: 1168 of the
        // 3504 entries are removed.
        if (turn++ % 3 == 0) {
            map.remove(it->first, recordFor(it->first + 1)); // another record: kept
            map.remove(it->first, it->second);
            it = expected.erase(it);
        } else {
            ++it;
        }
    }
    EXPECT_EQ(map.size(), expected.size());
    // count is asked first because operator[] on a missing key would add a null entry to expected.
    for (qint64 key = -70000; key <= 3100; ++key)
        EXPECT_EQ(map.value(key), expected.count(key) ? expected[key] : nullptr) << key;
    for (qint64 key = 1; key <= 500; ++key)
        EXPECT_EQ(map.value(key * 65536), expected.count(key * 65536) ? expected[key * 65536] : nullptr) << key;
    EXPECT_EQ(map.value(std::numeric_limits<qint64>::max()), expected.count(std::numeric_limits<qint64>::max())
                                                                  ? recordFor(std::numeric_limits<qint64>::max())
                                                                  : nullptr);
    Record*& made = map.slot(9999999);
    EXPECT_EQ(made, nullptr);
    made = recordFor(1);
    EXPECT_EQ(map.value(9999999), recordFor(1));
}
