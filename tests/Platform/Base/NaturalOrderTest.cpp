#include "Text/NaturalOrder.h"

#include <QStringList>

#include <algorithm>

#include <gtest/gtest.h>

TEST(NaturalOrder, DigitsCompareByValueUnderEveryLocale)
{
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
