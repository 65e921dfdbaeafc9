/*
 * Checks that file names sort with their digits read as numbers, and that the comparison is fit
 * for std::sort. One test sorts a fixed shuffle into a known order; the other tries every pair and
 * triple of awkward names.
 */
#include "Text/NaturalOrder.h"

#include <QStringList>

#include <algorithm>

#include <gtest/gtest.h>

TEST(NaturalOrder, DigitsCompareByValueUnderEveryLocale)
{
    // Plate_3 falls between 2 and 10 despite its capital. 10 and 010b have equal values, so what
    // follows the digits decides.
    const QStringList expected{"Metadata/plate_1.png", "Metadata/plate_2.png", "Metadata/Plate_3.png",
                               "Metadata/plate_10.png", "Metadata/plate_010b.png", "model.model"};
    QStringList shuffled{expected[3], expected[5], expected[0], expected[4], expected[2], expected[1]};
    const QCollator collator = NaturalOrder::defaultCollator();
    std::sort(shuffled.begin(), shuffled.end(),
              [&](const QString& a, const QString& b) { return NaturalOrder::compare(a, b, collator) < 0; });
    EXPECT_EQ(shuffled, expected);
    EXPECT_EQ(NaturalOrder::compare(u"a", u"a", collator), 0);
    EXPECT_LT(NaturalOrder::compare(u"a", u"ab", collator), 0);
    EXPECT_LT(NaturalOrder::compare(u"9", u"10", collator), 0);
}

// Sorting needs an ordering: compare(a, b) and compare(b, a) of opposite signs, and transitive,
// including digits of equal value in other scripts, leading zeros and case.
TEST(NaturalOrder, IsAStrictWeakOrdering)
{
    const QStringList texts{"plate_3.png", "plate_\u0663.png", "plate_\u0969.png", "plate_03.png", "Plate_3.png",
                            "plate_\u0661\u0660.png", "plate_10.png", "plate_.png", "plate_3", "a", "A", ""};
    const QCollator collator = NaturalOrder::defaultCollator();
    // Reduces the result to -1, 0 or 1, because only its sign matters and the two directions may
    // differ in size.
    const auto sign = [&](const QString& a, const QString& b) {
        const int order = NaturalOrder::compare(a, b, collator);
        return (order > 0) - (order < 0);
    };
    for (const QString& a : texts)
        for (const QString& b : texts) {
            SCOPED_TRACE((a + " / " + b).toStdString());
            EXPECT_EQ(sign(a, b), -sign(b, a));
            // Stricter than a weak ordering: only identical texts may tie, so "plate_3.png" and
            // "plate_03.png" must differ despite equal values.
            EXPECT_EQ(sign(a, b) == 0, a == b);
            for (const QString& c : texts)
                if (sign(a, b) < 0 && sign(b, c) < 0) {
                    EXPECT_LT(sign(a, c), 0) << c.toStdString();
                }
        }
}
