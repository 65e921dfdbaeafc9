#pragma once

#include <QCollator>
#include <QString>

#include <vector>

// Ranks of texts under a collator, for sorting many texts by it: a smaller rank orders first,
// and texts the collator holds equal share a rank, so a stable sort by rank is the collator's
// order with ties kept in place.
//
// Making the collator's sort key of every text is the slow part of sorting 100,000 names, so
// the ranks are worked out in three steps, each checked by the collator before it is kept:
//  1. texts already in order (a list fetched sorted) are confirmed pair by pair;
//  2. otherwise they are sorted by an approximate key of our own, close to the common
//     collation order (spaces < punctuation < symbols < digits < letters; letters by their
//     base letter, then accents; digits by value; letter case ignored), which fits a numeric,
//     case-insensitive collator of most locales, and that order is confirmed pair by pair;
//  3. when the collator disagrees anywhere (a locale with its own letters, an unusual
//     character), the collator's own sort keys decide.
// Keys are written and neighbouring pairs checked in chunks of 4,096 texts on the idle threads
// of the process's pool, each chunk with a collator of its own. Pairs that differ first in
// ASCII letters, digits or spaces are decided without the collator in the languages whose
// collation keeps their common order.
namespace CollationRanks {

std::vector<int> of(const std::vector<QString>& texts, const QCollator& collator);

} // namespace CollationRanks
