#pragma once

#include "Formats/PLYDetails.h"

#include <QByteArrayView>

#include <optional>

// Reads PLYDetails from a PLY file's header alone; the body is never touched.
namespace PLYDetailsReader {

// Only this many leading bytes are searched for "end_header".
inline constexpr qsizetype maxHeaderByteCount = 1'048'576;

// None without "end_header" in the first MiB, with a first line other than "ply", or without
// a format line of three words.
std::optional<PLYDetails> read(QByteArrayView content);

} // namespace PLYDetailsReader
