// A 3MF package's ZIP container, any bytes: the central-directory check, and for archives
// that pass it, every file read in memory under small limits and the package decoded, with
// nothing written to disk.
#include "ThreeMF/ThreeMFDecoder.h"
#include "ThreeMF/ThreeMFPackage.h"
#include "ThreeMF/ThreeMFPackageCheck.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const ZipDirectory::ReadAt readAt = [&bytes](std::uint64_t offset, std::uint64_t length) -> Result<QByteArray, ZipDirectory::Error> {
        if (offset > std::uint64_t(bytes.size()) || std::uint64_t(bytes.size()) - offset < length)
            __builtin_trap(); // the check never asks for bytes outside the file
        return bytes.mid(qsizetype(offset), qsizetype(length));
    };
    ThreeMFLimits limits;
    limits.maxUncompressedBytes = 1 << 20;
    limits.maxEntryCount = 64;
    limits.maxModelFileBytes = 1 << 19;
    limits.maxVertexCount = limits.maxTriangleCount = 100'000;
    auto entries = ThreeMFPackageCheck::readCentralDirectory(std::uint64_t(size), readAt, limits.maxEntryCount);
    if (!entries || !ThreeMFPackageCheck::validateEntries(*entries, limits.maxUncompressedBytes, limits.maxEntryCount))
        return 0;

    static QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("input.3mf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytes);
    file.close();
    if (auto package = ThreeMFPackage::open(path, limits)) {
        std::uint64_t inflated = 0;
        for (const ThreeMFPackage::File& entry : package->files())
            if (auto read = package->read(entry, limits.maxUncompressedBytes))
                inflated += std::uint64_t(read->size());
        if (inflated > limits.maxUncompressedBytes)
            __builtin_trap(); // the package's byte limit holds whatever the archive declares
    }
    (void)ThreeMFDecoding::decodeMeshes(path, limits);
    // Nothing is written but the input file.
    if (QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() != 1)
        __builtin_trap();
    return 0;
}
