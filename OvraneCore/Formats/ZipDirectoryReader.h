#pragma once

#include "Formats/PackageFile.h"

#include <QByteArrayView>

#include <optional>
#include <vector>

// The files a ZIP archive lists (USDZ details), from its central directory alone through
// Platform/Zip's reader in its lenient form: nothing is decompressed, a damaged record ends
// the listing with what came before.
namespace ZipDirectoryReader {

inline constexpr int maxEntries = 5000;

// Offset of the end-of-central-directory record: the signature nearest the end among the
// last 65,557 bytes; none when the archive is shorter than 22 bytes or has none.
std::optional<qsizetype> endOfCentralDirectoryOffset(QByteArrayView archive);

// The listed files (directories left out) in directory order, at most 5000 records examined;
// none when no file could be listed.
std::optional<std::vector<PackageFile>> entries(QByteArrayView archive);

} // namespace ZipDirectoryReader
