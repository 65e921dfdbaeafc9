/*
 * Adapts the general ZIP directory reader to the package file list, turning its settings and
 * entries into this module's types.
 */
#include "Formats/ZipDirectoryReader.h"

#include "Zip/ZipDirectory.h"

namespace ZipDirectoryReader {

std::optional<qsizetype> endOfCentralDirectoryOffset(QByteArrayView archive)
{
    if (const auto offset = ZipDirectory::endRecordOffset(archive))
        return qsizetype(*offset);
    return std::nullopt;
}

std::optional<std::vector<PackageFile>> entries(QByteArrayView archive)
{
    ZipDirectory::Limits limits;
    limits.maxEntries = maxEntries;
    limits.listsUpToDamage = true;
    const auto directory = ZipDirectory::read(archive, limits);
    if (!directory)
        return std::nullopt;
    std::vector<PackageFile> files;
    for (const ZipEntry& entry : *directory) {
        if (entry.isFolder())
            continue;
        const QString path = entry.name();
        // Numbered by files kept, not records read: after a folder and one file, "a.png" is
        // labelled "1#a.png".
        files.push_back({QString::number(files.size()) + QLatin1Char('#') + path, path, std::int64_t(entry.uncompressedSize)});
    }
    if (files.empty())
        return std::nullopt;
    return files;
}

} // namespace ZipDirectoryReader
