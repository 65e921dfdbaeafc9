// A 3MF package's ZIP container, any bytes: the central-directory check, and for archives
// that pass it, the extraction into a private folder under small limits.
#include "ThreeMF/ThreeMFPackageCheck.h"
#include "ThreeMF/ThreeMFPackageExtraction.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const ThreeMFPackageCheck::ReadAt readAt = [&bytes](std::uint64_t offset, std::uint64_t length)
        -> Result<QByteArray, ThreeMFDecoderError> {
        if (offset > std::uint64_t(bytes.size()) || std::uint64_t(bytes.size()) - offset < length)
            __builtin_trap(); // the check never asks for bytes outside the file
        return bytes.mid(qsizetype(offset), qsizetype(length));
    };
    ThreeMFLimits limits;
    limits.maxUncompressedBytes = 1 << 20;
    limits.maxEntryCount = 64;
    auto entries = ThreeMFPackageCheck::readCentralDirectory(std::uint64_t(size), readAt, limits.maxEntryCount);
    if (!entries || !ThreeMFPackageCheck::validateEntries(*entries, limits.maxUncompressedBytes, limits.maxEntryCount))
        return 0;

    static QTemporaryDir scratch;
    qputenv("TMPDIR", QFile::encodeName(scratch.path()));
    const QString path = scratch.filePath(QStringLiteral("input.3mf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytes);
    file.close();
    {
        auto unpacked = ThreeMFPackageExtraction::unpackPackage(path, limits);
        if (unpacked) {
            // Everything written lies inside the package folder.
            if (!ThreeMFPackageExtraction::verifyExtractedTree(unpacked->packagePath(), limits.maxUncompressedBytes,
                                                               limits.maxEntryCount))
                __builtin_trap();
        }
    }
    // Nothing outlives the run but the input file.
    if (QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() != 1)
        __builtin_trap();
    return 0;
}
