/*
 * Holds ValueCoding::decodeStringList to the results of Qt's JSON parser, on well-formed and
 * malformed input alike, then checks that an encoded list decodes to itself.
 */
#include "Persistence/ValueCoding.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// What the general JSON reader gives, the behaviour the one-pass reader must keep.
QStringList reference(const QByteArray& json)
{
    QStringList list;
    // Malformed text also ends in an empty list, as fromJson then returns a null document; an item
    // that is not a string becomes an empty string, so ["a",1,"b"] keeps three items.
    if (json.size() > 2) {
        for (const QJsonValue& item : QJsonDocument::fromJson(json).array())
            list.append(item.toString());
    }
    return list;
}

} // namespace

TEST(StringListCoding, TheFastReaderAgreesWithTheJsonReader)
{
    const QByteArray cases[] = {
        R"([])",
        R"(["PLA"])",
        R"(["PLA","Bois","Étiquette 3"])",
        R"(["a\"b","c\\d","e\/f","\n\t"])",
        R"(["\u00e9t\u00E9","\ud83d\ude00"])",
        R"(["a", "b"])",
        R"(["a",1,"b"])",
        R"([["a"]])",
        R"(["a"] )",
        R"(["a"]x)",
        R"(["a",])",
        R"(["a)",
        R"(["a\q"])",
        "[\"\xC3\x28\"]",
        "[\"a\x01\"]",
        "[\"\xE2\x82\xAC\"]",
        R"(not json)",
    };
    for (const QByteArray& json : cases)
        EXPECT_EQ(ValueCoding::decodeStringList(json), reference(json)) << json.constData();
    // The quote, comma and bracket inside items must not end them early.
    const QStringList round{QStringLiteral("x\"y"), QStringLiteral("été"), QString(), QStringLiteral("a,b]")};
    EXPECT_EQ(ValueCoding::decodeStringList(ValueCoding::encodeStringList(round)), round);
}
