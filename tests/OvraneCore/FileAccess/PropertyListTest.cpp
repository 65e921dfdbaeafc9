/*
 * Checks that a tree of values written as property list XML reads back unchanged, and that the
 * reader refuses malformed input. The first test goes through write and then read, descending from
 * the root dictionary with typed pointers. The second feeds hand-written text straight to read,
 * which returns either a value or an error with a kind and a detail. Pointers from as() point into
 * the value they were asked of, so that value has to outlive them.
 */
#include "PropertyList/PropertyList.h"

#include <gtest/gtest.h>

TEST(PropertyList, RoundTripsEveryKindOfValue)
{
    // The length 5 is given because the bytes start with a NUL, at which a plain C string would
    // end. Both 0x00 and 0xFF have to survive, which raw XML text could not carry.
    PropertyListValue::Dictionary inner{{QStringLiteral("bytes"), PropertyListValue(QByteArray("\x00\xff<&>", 5))},
                                        {QStringLiteral("yes"), PropertyListValue(true)},
                                        {QStringLiteral("no"), PropertyListValue(false)}};
    // The integer is -(2^53 + 1), which a double cannot hold: a detour through floating point
    // would give back -9007199254740992. The string mixes a non-ASCII letter with the characters
    // XML needs escaped.
    PropertyListValue::Array array{PropertyListValue(qint64(-9007199254740993)), PropertyListValue(QStringLiteral("é <&> \"'"))};
    // An empty key with an empty string is a legal entry, and must not be confused with a missing
    // key or value.
    PropertyListValue::Dictionary root{{QStringLiteral("inner"), PropertyListValue(inner)},
                                       {QStringLiteral("list"), PropertyListValue(array)},
                                       {QString(), PropertyListValue(QString())}};
    const QByteArray text = PropertyList::write(PropertyListValue(root));
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(text.contains("<plist version=\"1.0\">"));
    auto read = PropertyList::read(text);
    ASSERT_TRUE(read) << read.error().detail.toStdString();
    const auto* dictionary = read->as<PropertyListValue::Dictionary>();
    ASSERT_TRUE(dictionary);
    // (value() gives copies: keep them while pointers into them are used.)
    const PropertyListValue innerValue = dictionary->value(QStringLiteral("inner"));
    const auto* readInner = innerValue.as<PropertyListValue::Dictionary>();
    ASSERT_TRUE(readInner);
    EXPECT_EQ(readInner->value(QStringLiteral("bytes")).as<QByteArray>()->toHex(), QByteArray("\x00\xff<&>", 5).toHex());
    // std::get throws when the variant holds another kind, so a boolean read back as something
    // else fails the test too.
    EXPECT_TRUE(std::get<bool>(readInner->value(QStringLiteral("yes")).value));
    EXPECT_FALSE(std::get<bool>(readInner->value(QStringLiteral("no")).value));
    const PropertyListValue listValue = dictionary->value(QStringLiteral("list"));
    const auto* readArray = listValue.as<PropertyListValue::Array>();
    ASSERT_TRUE(readArray);
    ASSERT_EQ(readArray->size(), 2u);
    EXPECT_EQ(*(*readArray)[0].as<qint64>(), qint64(-9007199254740993));
    EXPECT_EQ(*(*readArray)[1].as<QString>(), QStringLiteral("é <&> \"'"));
    EXPECT_EQ(std::get<QString>(dictionary->value(QString()).value), QString());
}

TEST(PropertyList, ReadsStrictly)
{
    // Each text is refused as a whole, with no partial value. The long integer, about 1.0e20,
    // passes the 64-bit limit of about 9.2e18 and must be an error, not a clamped number. The
    // attribute on the string element is refused, though the version attribute on plist is
    // accepted.
    const char* const refused[] = {
        "",
        "not xml",
        "<dict/>",                                                        // no plist root
        "<plist></plist>",                                                // no value
        "<plist><true/><false/></plist>",                                 // two values
        "<plist><dict><key>a</key></dict></plist>",                       // key without value
        "<plist><dict><true/></dict></plist>",                            // value without key
        "<plist><dict><key>a</key><true/><key>a</key><true/></dict></plist>", // duplicate key
        "<plist><real>1.5</real></plist>",                                // not a kind read here
        "<plist><integer>12x</integer></plist>",
        "<plist><integer>99999999999999999999</integer></plist>",
        "<plist><integer></integer></plist>",
        "<plist><data>@@@@</data></plist>",
        "<plist><true>x</true></plist>",
        "<plist><string><b/></string></plist>",
        "<plist>text<true/></plist>",
        "<plist><dict><key>a</key><true/></dict>",                        // unterminated
        "<plist><true/></plist><plist/>",
        "<plist><array><string a=\"1\">x</string></array></plist>",
    };
    for (const char* text : refused)
        EXPECT_FALSE(PropertyList::read(QByteArray(text))) << text;

    // Well-formed arrays, nested one level past the limit, so depth is the sole reason to refuse.
    // The error kind is checked to tell this from a syntax error.
    QByteArray deep = "<plist>";
    for (int i = 0; i < PropertyList::maximumDepth + 1; ++i)
        deep += "<array>";
    for (int i = 0; i < PropertyList::maximumDepth + 1; ++i)
        deep += "</array>";
    deep += "</plist>";
    auto tooDeep = PropertyList::read(deep);
    ASSERT_FALSE(tooDeep);
    EXPECT_EQ(tooDeep.error().kind, PropertyListError::Kind::tooDeep);

    // Whitespace, comments, a declaration and Base64 broken over lines are fine.
    auto lenient = PropertyList::read("<?xml version=\"1.0\"?>\n<!-- c -->\n<plist version=\"1.0\">\n <data>\n\tAAEC\n\tAw==\n </data>\n</plist>\n");
    ASSERT_TRUE(lenient);
    // AAEC decodes to 00 01 02 and Aw== to 03, so the line break and tabs between the two groups
    // were skipped.
    EXPECT_EQ(*lenient->as<QByteArray>(), QByteArray("\x00\x01\x02\x03", 4));
}
