/*
 * Feeds bytes of undeclared encoding to the decoder and checks its order of choice: UTF-8 when the
 * whole input is valid, otherwise Latin-1 for all of it.
 */
#include "Text/TextDecoding.h"

#include <gtest/gtest.h>

TEST(TextDecoding, ValidUtf8IsReadAsUtf8)
{
    // The literal is cut after the first \xa9 because the "c" that follows is a hexadecimal digit
    // and would be read into the escape.
    EXPECT_EQ(TextDecoding::decodeUndeclared("Cube d\xc3\xa9" "cor\xc3\xa9 \xe2\x82\xac \xf0\x9f\x96\xa8"),
              QString::fromUtf8("Cube décoré € 🖨"));
    EXPECT_EQ(TextDecoding::decodeUndeclared(""), QString());
}

TEST(TextDecoding, InvalidUtf8FallsBackToLatin1)
{
    struct Case {
        QByteArray bytes;
        const char* why;
    };
    const Case cases[] = {
        {QByteArray("Pi\xe8" "ce"), "a lone Latin-1 letter"},
        {QByteArray("\xc3"), "a truncated sequence"},
        {QByteArray("\xc0\xaf"), "an overlong form"},
        {QByteArray("\xed\xa0\x80"), "a surrogate"},
        {QByteArray("\xf4\x90\x80\x80"), "beyond U+10FFFF"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(TextDecoding::isValidUtf8(c.bytes)) << c.why;
        EXPECT_EQ(TextDecoding::decodeUndeclared(c.bytes), QString::fromLatin1(c.bytes)) << c.why;
    }
    EXPECT_EQ(TextDecoding::decodeUndeclared(QByteArray("Pi\xe8" "ce")), QString::fromUtf8("Pièce"));
}
