#pragma once

#include "Formats/DAEDetails.h"

#include <QByteArrayView>

#include <optional>

// Reads DAEDetails from a COLLADA file by literal, case-sensitive searches for a few tag and
// attribute patterns: the XML is not parsed, no entity is resolved, no reference followed.
namespace DAEDetailsReader {

inline constexpr qsizetype maxByteCount = 268'435'456;

// None for content over 256 MiB or a text without "<COLLADA".
std::optional<DAEDetails> read(QByteArrayView content);

} // namespace DAEDetailsReader
