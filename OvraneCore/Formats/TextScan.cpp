/*
 * Trims and decodes pieces of a text that is kept as bytes. Both trimming functions share one loop
 * that reads a code point at either end and asks a predicate whether to drop it. How a non-ASCII
 * byte is read depends on the file's Encoding, which validates the whole text on the first such
 * question and remembers the answer. ASCII is tested first throughout, so plain pieces never set
 * off that validation.
 */
#include "Formats/TextScan.h"

#include "Text/TextDecoding.h"

#include <QChar>

#include <cstdint>
#include <cstring>

namespace TextScan {
namespace {

// The code point starting at text[0]; its byte length in `length`. In a UTF-8 file the text
// is valid UTF-8 (the whole file was checked), otherwise every byte is a character.
char32_t firstCodePoint(std::string_view text, const Encoding& encoding, std::size_t& length)
{
    const auto lead = static_cast<unsigned char>(text.front());
    // An ISO 8859-1 byte has the same value as its code point, so it can be returned as it is.
    if (lead < 0x80 || !encoding.isUtf8()) {
        length = 1;
        return lead;
    }
    length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // A view that ends inside a sequence yields the replacement character, which is not white
    // space, so trimming stops there.
    if (length > text.size()) {
        length = 1;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload bits, and each further byte adds six. For E2 80 A8
    // the length is 3 and the mask 0x0F: 2, then 0x80, then 0x2028, the line separator.
    char32_t codePoint = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return codePoint;
}

char32_t lastCodePoint(std::string_view text, const Encoding& encoding, std::size_t& length)
{
    std::size_t start = text.size() - 1;
    if (static_cast<unsigned char>(text[start]) >= 0x80 && encoding.isUtf8()) {
        // Steps back over continuation bytes to the lead byte, at most three, since a UTF-8
        // sequence has no more than four bytes.
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4)
            --start;
    }
    const char32_t codePoint = firstCodePoint(text.substr(start), encoding, length);
    // Replaces the length found from the lead byte with the distance to the end, so the caller
    // removes exactly the bytes stepped over.
    length = text.size() - start;
    return codePoint;
}

template <class Predicate>
std::string_view trimmedBy(std::string_view text, const Encoding& encoding, Predicate isTrimmed)
{
    while (!text.empty()) {
        std::size_t length = 0;
        if (!isTrimmed(firstCodePoint(text, encoding, length)))
            break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        std::size_t length = 0;
        if (!isTrimmed(lastCodePoint(text, encoding, length)))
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
    // This category holds the no-break space but not the line and paragraph separators, which
    // isWhiteSpace accepts.
    return QChar::category(codePoint) == QChar::Separator_Space;
}

std::string_view trimmed(std::string_view text, const Encoding& encoding)
{
    return trimmedBy(text, encoding, isWhiteSpace);
}

std::string_view trimmedHorizontal(std::string_view text, const Encoding& encoding)
{
    return trimmedBy(text, encoding, isHorizontalWhiteSpace);
}

QString decode(std::string_view text, bool utf8)
{
    const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    return utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

bool Encoding::isUtf8() const
{
    // -1 means not yet checked; afterwards 0 or 1 is kept. The text is only viewed, so its bytes
    // must still exist at the first call.
    if (m_utf8 < 0)
        m_utf8 = TextDecoding::isValidUtf8(QByteArrayView(m_text.data(), qsizetype(m_text.size()))) ? 1 : 0;
    return m_utf8 == 1;
}

bool isAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

QString decode(std::string_view text, const Encoding& encoding)
{
    if (isAscii(text))
        return QString::fromLatin1(QByteArrayView(text.data(), qsizetype(text.size())));
    return decode(text, encoding.isUtf8());
}

} // namespace TextScan
