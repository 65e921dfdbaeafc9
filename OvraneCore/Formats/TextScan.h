#pragma once

#include <QString>

#include <string_view>

// Byte-level helpers for the details readers that scan undeclared text (OBJ, COLLADA). The
// text is kept as bytes and only the pieces that are shown are decoded: whether the bytes
// are UTF-8 or ISO 8859-1 is decided once for the whole file, and every ASCII byte means the
// same in both, so searching and splitting at ASCII characters works on the bytes directly.
namespace TextScan {

// Whether the whole text is UTF-8, decided on first use: a file whose shown pieces are all
// ASCII reads the same either way, so its bytes are never validated.
class Encoding {
public:
    explicit Encoding(std::string_view wholeText) : m_text(wholeText) {}
    bool isUtf8() const;

private:
    std::string_view m_text;
    mutable signed char m_utf8 = -1;
};

bool isAscii(std::string_view text);

// White space and line breaks, as trimming sees them (Unicode separators included).
bool isWhiteSpace(char32_t codePoint);
// Spaces and tabs and the other space separators, without line breaks.
bool isHorizontalWhiteSpace(char32_t codePoint);

// Removes white space and line breaks from both ends.
std::string_view trimmed(std::string_view text, const Encoding& encoding);
// Removes horizontal white space from both ends.
std::string_view trimmedHorizontal(std::string_view text, const Encoding& encoding);

QString decode(std::string_view text, bool utf8);
// Decodes ASCII text directly and anything else by the whole text's encoding.
QString decode(std::string_view text, const Encoding& encoding);

} // namespace TextScan
