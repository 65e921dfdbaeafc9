#include "Formats/TextScan.h"

#include <QChar>

namespace TextScan {
namespace {

// The code point starting at text[0]; its byte length in `length`. The text is valid UTF-8
// when utf8 is set (the caller checked the whole file), otherwise every byte is a character.
char32_t firstCodePoint(std::string_view text, bool utf8, std::size_t& length)
{
    const auto lead = static_cast<unsigned char>(text.front());
    if (!utf8 || lead < 0x80) {
        length = 1;
        return lead;
    }
    length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (length > text.size()) {
        length = 1;
        return 0xFFFD;
    }
    char32_t codePoint = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return codePoint;
}

char32_t lastCodePoint(std::string_view text, bool utf8, std::size_t& length)
{
    std::size_t start = text.size() - 1;
    if (utf8) {
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4)
            --start;
    }
    const char32_t codePoint = firstCodePoint(text.substr(start), utf8, length);
    length = text.size() - start;
    return codePoint;
}

template <class Predicate>
std::string_view trimmedBy(std::string_view text, bool utf8, Predicate isTrimmed)
{
    while (!text.empty()) {
        std::size_t length = 0;
        if (!isTrimmed(firstCodePoint(text, utf8, length)))
            break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        std::size_t length = 0;
        if (!isTrimmed(lastCodePoint(text, utf8, length)))
            break;
        text.remove_suffix(length);
    }
    return text;
}

} // namespace

bool isWhiteSpace(char32_t codePoint)
{
    if (codePoint < 0x80)
        return codePoint == ' ' || (codePoint >= '\t' && codePoint <= '\r');
    return QChar::isSpace(codePoint);
}

bool isHorizontalWhiteSpace(char32_t codePoint)
{
    if (codePoint < 0x80)
        return codePoint == ' ' || codePoint == '\t';
    return QChar::category(codePoint) == QChar::Separator_Space;
}

std::string_view trimmed(std::string_view text, bool utf8)
{
    return trimmedBy(text, utf8, isWhiteSpace);
}

std::string_view trimmedHorizontal(std::string_view text, bool utf8)
{
    return trimmedBy(text, utf8, isHorizontalWhiteSpace);
}

QString decode(std::string_view text, bool utf8)
{
    const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    return utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

} // namespace TextScan
