#pragma once

#include <QString>

#include <string_view>

// Byte-level helpers for the details readers that scan undeclared text (OBJ, COLLADA). The
// text is kept as bytes and only the pieces that are shown are decoded: whether the bytes
// are UTF-8 or ISO 8859-1 is decided once for the whole file, and every ASCII byte means the
// same in both, so searching and splitting at ASCII characters works on the bytes directly.
namespace TextScan {

// White space and line breaks, as trimming sees them (Unicode separators included).
bool isWhiteSpace(char32_t codePoint);
// Spaces and tabs and the other space separators, without line breaks.
bool isHorizontalWhiteSpace(char32_t codePoint);

// Removes white space and line breaks from both ends.
std::string_view trimmed(std::string_view text, bool utf8);
// Removes horizontal white space from both ends.
std::string_view trimmedHorizontal(std::string_view text, bool utf8);

QString decode(std::string_view text, bool utf8);

} // namespace TextScan
