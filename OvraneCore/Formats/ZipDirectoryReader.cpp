#include "Formats/ZipDirectoryReader.h"

#include <QString>

#include <algorithm>

namespace ZipDirectoryReader {
namespace {

// Little-endian integers; 0 when the integer would not lie wholly inside the bytes.
std::uint32_t readUInt16(QByteArrayView bytes, std::uint64_t offset)
{
    if (offset > std::uint64_t(bytes.size()) || std::uint64_t(bytes.size()) - offset < 2)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

std::uint32_t readUInt32(QByteArrayView bytes, std::uint64_t offset)
{
    if (offset > std::uint64_t(bytes.size()) || std::uint64_t(bytes.size()) - offset < 4)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

} // namespace

std::optional<qsizetype> endOfCentralDirectoryOffset(QByteArrayView archive)
{
    const qsizetype length = archive.size();
    if (length < 22)
        return std::nullopt;
    const qsizetype window = std::min(length, endRecordSearchWindow);
    for (qsizetype back = 22; back <= window; ++back) {
        const qsizetype offset = length - back;
        if (readUInt32(archive, std::uint64_t(offset)) == endOfCentralDirectorySignature)
            return offset;
    }
    return std::nullopt;
}

std::optional<std::vector<PackageFile>> entries(QByteArrayView archive)
{
    const std::optional<qsizetype> end = endOfCentralDirectoryOffset(archive);
    if (!end)
        return std::nullopt;
    const std::uint64_t endOffset = std::uint64_t(*end);
    const std::uint32_t total = readUInt16(archive, endOffset + 10);
    if (total == 0)
        return std::nullopt;
    const std::uint32_t examined = std::min<std::uint32_t>(total, maxEntries);

    // All arithmetic in 64 bits from 32- and 16-bit fields, so nothing can wrap; every
    // position is compared with the length before anything at it is read.
    const std::uint64_t length = std::uint64_t(archive.size());
    std::uint64_t record = readUInt32(archive, endOffset + 16);
    std::vector<PackageFile> files;
    for (std::uint32_t i = 0; i < examined; ++i) {
        if (record > length || length - record < 46)
            break;
        if (readUInt32(archive, record) != centralDirectoryHeaderSignature)
            break;
        const std::uint32_t uncompressedSize = readUInt32(archive, record + 24);
        const std::uint64_t nameLength = readUInt16(archive, record + 28);
        const std::uint64_t extraLength = readUInt16(archive, record + 30);
        const std::uint64_t commentLength = readUInt16(archive, record + 32);
        const std::uint64_t nameStart = record + 46;
        if (length - nameStart < nameLength)
            break;
        const QByteArrayView name = archive.sliced(qsizetype(nameStart), qsizetype(nameLength));
        if (!name.endsWith('/')) {
            const QString path = QString::fromUtf8(name);
            files.push_back({QString::number(files.size()) + QLatin1Char('#') + path, path, std::int64_t(uncompressedSize)});
        }
        record = nameStart + nameLength + extraLength + commentLength;
    }
    if (files.empty())
        return std::nullopt;
    return files;
}

} // namespace ZipDirectoryReader
