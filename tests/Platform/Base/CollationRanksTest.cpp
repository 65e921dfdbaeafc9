#include "Text/CollationRanks.h"

#include <QCollator>
#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

// The ranks a stable sort with the collator's own comparison gives.
std::vector<int> referenceRanks(const std::vector<QString>& texts, const QCollator& collator)
{
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return collator.compare(texts[size_t(a)], texts[size_t(b)]) < 0; });
    std::vector<int> ranks(texts.size());
    int rank = 0;
    for (size_t i = 1; i < order.size(); ++i) {
        if (collator.compare(texts[size_t(order[i - 1])], texts[size_t(order[i])]) != 0)
            ++rank;
        ranks[size_t(order[i])] = rank;
    }
    return ranks;
}

QCollator namesCollator(const QLocale& locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

} // namespace

// Texts mixing what the quick orders know (ASCII letters, digits, spaces) with what only the
// collator knows (accents, case-only differences, leading zeros, punctuation, other scripts,
// letters some languages sort apart), in languages that keep the common order and in languages
// that do not: the ranks are always the collator's.
TEST(CollationRanks, AreTheCollatorsOrderWithTiesShared)
{
    const std::vector<QString> parts{
        "a", "A", "b", "ab", "a b", "a-b", "a_b", "a.b", "a1", "a01", "a10", "a2", "a 2", "Ä", "ä", "ae", "æ", "à", "á",
        "e", "é", "è", "ê", "ez", "éa", "eb", "côte", "coté", "cote", "ß", "ss", "z", "Z", "å", "aa", "ch", "ci", "h",
        "0", "00", "007", "7", "12345678901234567890", "ñ", "n", "ø", "o", "Ω", "Я", "я", "日本", "", " ", "x\u0301",
        "Pièce 12 – modèle", "pièce 2 – Modèle", "Piece 2 - modele", "1e", "1-e", "a\tb", "a\u00a0b", "(a)", "#1", "€1"};
    std::mt19937 random(3);
    std::vector<QString> texts(parts.begin(), parts.end());
    // More texts than one chunk of the parallel ranking holds, so pairs across chunks count.
    for (int i = 0; i < 9000; ++i) {
        QString text;
        for (int n = 1 + int(random() % 4); n > 0; --n)
            text += parts[random() % parts.size()];
        texts.push_back(text);
    }
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::French, QLocale::France),
                                  QLocale(QLocale::Swedish, QLocale::Sweden), QLocale(QLocale::Czech, QLocale::CzechRepublic)}) {
        const QCollator collator = namesCollator(locale);
        EXPECT_EQ(CollationRanks::of(texts, collator), referenceRanks(texts, collator)) << locale.name().toStdString();
    }
    QCollator plain(QLocale(QLocale::French, QLocale::France)); // neither numeric nor case-insensitive
    EXPECT_EQ(CollationRanks::of(texts, plain), referenceRanks(texts, plain));
}

// Catalogue names, shuffled, already in order (a list fetched sorted) and in reverse order,
// with twins, in more than one chunk of the parallel ranking.
TEST(CollationRanks, RankCatalogueNamesInEitherStartingOrder)
{
    std::vector<QString> names;
    for (int i = 0; i < 9000; ++i)
        names.push_back(QStringLiteral("%1 %2 – modèle").arg(i % 3 ? "Pièce" : "pièce").arg(i % 50 == 1 ? i - 1 : i));
    std::shuffle(names.begin(), names.end(), std::mt19937(5));
    const QCollator collator = namesCollator(QLocale(QLocale::French, QLocale::France));
    const std::vector<int> ranks = CollationRanks::of(names, collator);
    EXPECT_EQ(ranks, referenceRanks(names, collator));

    std::vector<QString> sorted = names;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    EXPECT_EQ(CollationRanks::of(sorted, collator), referenceRanks(sorted, collator));
    // Orders told by numbers alone, and by letters alone, given backwards.
    std::vector<QString> numbers;
    for (int i = 300; i > 0; --i)
        numbers.push_back(QStringLiteral("model %1").arg(i));
    EXPECT_EQ(CollationRanks::of(numbers, collator), referenceRanks(numbers, collator));
    const std::vector<QString> words{"Zoo", "zebra", "boat", "Arch"};
    EXPECT_EQ(CollationRanks::of(words, collator), referenceRanks(words, collator));
    EXPECT_TRUE(CollationRanks::of({}, collator).empty());
    EXPECT_EQ(CollationRanks::of({QStringLiteral("seul")}, collator), std::vector<int>{0});
}
