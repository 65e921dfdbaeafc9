#include "Store/Tag.h"

#include "Persistence/Observation.h"

#include <gtest/gtest.h>

namespace {

struct HexCase {
    const char16_t* text;
    int rgb; // -1: no colour
};

} // namespace

TEST(Tag, ColourFromHexText)
{
    const HexCase cases[] = {
        {u"#34C759", 0x34C759},
        {u"34C759", 0x34C759},
        {u"##34C759", 0x34C759},
        {u"34C#759", 0x34C759},
        {u"  #34C759  ", 0x34C759},
        {u"#34C759\n", 0x34C759},
        {u"\t#34c759\u00A0", 0x34C759}, // lower case, Unicode white space
        {u"#abcdef", 0xABCDEF},
        {u"#000000", 0x000000},
        {u"#FFFFFF", 0xFFFFFF},
        {u"#FFF", -1},          // short form
        {u"#34C7590", -1},      // seven digits
        {u"#34C759FF", -1},     // with opacity
        {u"#34G759", -1},
        {u"#ZZZZZZ", -1},
        {u"", -1},
        {u"#", -1},
        {u"+FFFFF", 0x0FFFFF},  // a plus sign is skipped: five digits
        {u"+00001", 0x000001},
        {u"-00000", 0x000000},  // a minus sign keeps only zero
        {u"-00001", -1},
        {u"-FFFFF", -1},
        {u"++FFFF", -1},
        {u"0x1234", -1},        // no 0x prefix
        {u"12 456", -1},
        {u"e\u0301e\u0301e\u0301", -1}, // six code units, three characters
        {u"\U0001F600\U0001F600\U0001F600", -1},
    };
    for (const HexCase& test : cases) {
        const QString text = QString::fromUtf16(test.text);
        const auto color = Tag::colorFromHex(text);
        if (test.rgb < 0) {
            EXPECT_FALSE(color) << text.toStdString();
            continue;
        }
        ASSERT_TRUE(color) << text.toStdString();
        EXPECT_EQ(color->spec(), QColor::Rgb);
        EXPECT_EQ(color->rgb() & 0xFFFFFF, QRgb(test.rgb)) << text.toStdString();
        EXPECT_EQ(color->alpha(), 255);
    }
    const QColor green = *Tag::colorFromHex(QStringLiteral("#34C759"));
    EXPECT_NEAR(green.redF(), 0x34 / 255.0, 1e-4);
    EXPECT_NEAR(green.greenF(), 0xC7 / 255.0, 1e-4);
    EXPECT_NEAR(green.blueF(), 0x59 / 255.0, 1e-4);
}

TEST(Tag, HexTextOfAColourTruncatesItsComponents)
{
    EXPECT_EQ(Tag::hexString(QColor::fromRgbF(1, 0.5, 0)), QStringLiteral("#FF7F00"));
    EXPECT_EQ(Tag::hexString(QColor(0x0A, 0xB0, 0x0C)), QStringLiteral("#0AB00C"));
    for (const char* hex : {"#34C759", "#000000", "#FFFFFF", "#010203", "#ABCDEF"})
        EXPECT_EQ(Tag::hexString(*Tag::colorFromHex(QString::fromLatin1(hex))), QString::fromLatin1(hex));
    EXPECT_EQ(Tag::hexString(QColor::fromHsvF(0, 0, 1)), QStringLiteral("#FFFFFF"));
}

TEST(Tag, DefaultsAndTheColourFollowTheHexText)
{
    Tag tag(QStringLiteral("Favori"), QStringLiteral("not a colour"));
    EXPECT_EQ(tag.name(), QStringLiteral("Favori"));
    EXPECT_EQ(tag.colorHex(), QStringLiteral("not a colour"));
    EXPECT_EQ(tag.color(), Tag::standardGreen());
    const auto metadata = Tag::schemaMetadata();
    ASSERT_EQ(metadata.size(), 2u);
    EXPECT_EQ(metadata[1].name, QStringLiteral("colorHex"));
    EXPECT_EQ(metadata[1].defaultValue.toString(), QStringLiteral("#34C759"));

    int told = 0;
    auto token = Observation::withObservationTracking([&] { (void)tag.color(); }, [&] { ++told; });
    tag.setColorHex(QStringLiteral("#FF0000"));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(tag.color(), QColor(255, 0, 0));
}

// One tag whatever the case of its name: Unicode case folding, no locale, surrounding
// white space ignored; accents and other letters still tell tags apart.
TEST(Tag, NamesThatAreOneTag)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"ΚΟΣ", "κος", true},        // a final sigma folds as any sigma
        {"\u00B5m", "\u039CM", true}, // the micro sign and the Greek capital mu
        {"  PLA\t", "pla", true},
        {"Écrou", "ÉCROU", true},
        {"Écrou", "Ecrou", false},
        {"PLA", "PETG", false},
        {"", "   ", true},
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf8(c.a);
        const QString b = QString::fromUtf8(c.b);
        EXPECT_EQ(Tag::isSameName(a, b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(Tag::nameKey(a) == Tag::nameKey(b), c.same) << c.a << " / " << c.b;
    }
}
