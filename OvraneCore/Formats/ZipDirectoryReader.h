#pragma once

#include "Formats/PackageFile.h"

#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

// Lists the files of a ZIP archive from its central directory alone: no local header is
// read and nothing is decompressed, so an archive of any size is listed from its last
// 65,557 bytes and its directory. ZIP64 records are not looked for: their placeholders are
// taken at face value. Every offset and length read from the archive is checked against the
// archive's length before it is used.
namespace ZipDirectoryReader {

inline constexpr int maxEntries = 5000;
// The fixed end record (22 bytes) plus the longest comment (65,535 bytes).
inline constexpr qsizetype endRecordSearchWindow = 65'557;
inline constexpr std::uint32_t endOfCentralDirectorySignature = 0x06054B50;
inline constexpr std::uint32_t centralDirectoryHeaderSignature = 0x02014B50;

// Offset of the end-of-central-directory record: the signature nearest the end among the
// last 65,557 bytes; none when the archive is shorter than 22 bytes or has none.
std::optional<qsizetype> endOfCentralDirectoryOffset(QByteArrayView archive);

// The listed files (directories left out) in directory order, at most 5000 records examined;
// none when no file could be listed. A damaged record ends the listing with what came before.
std::optional<std::vector<PackageFile>> entries(QByteArrayView archive);

} // namespace ZipDirectoryReader
