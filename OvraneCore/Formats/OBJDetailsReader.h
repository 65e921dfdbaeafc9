#pragma once

#include "Formats/OBJDetails.h"

#include <QByteArrayView>

#include <optional>

// Reads OBJDetails in one pass over an OBJ file's lines, looking only at each line's leading
// keyword: no coordinate or index is parsed and no material library is opened.
namespace OBJDetailsReader {

inline constexpr qsizetype maxByteCount = 268'435'456;
inline constexpr qsizetype maxListedNames = 20;

// None for content over 256 MiB or without any vertex or face line.
std::optional<OBJDetails> read(QByteArrayView content);

} // namespace OBJDetailsReader
