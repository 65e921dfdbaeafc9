#include "ThreeMF/ThreeMFPackageCheck.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ThreeMFPackageCheck {
namespace {

using Error = ThreeMFDecoderError;

std::uint64_t readLE(QByteArrayView bytes, std::uint64_t offset, int width)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

// The little-endian integers of a record whose length the caller has checked.
struct Record {
    QByteArrayView bytes;
    std::uint64_t u16(std::uint64_t offset) const { return readLE(bytes, offset, 2); }
    std::uint64_t u32(std::uint64_t offset) const { return readLE(bytes, offset, 4); }
    std::uint64_t u64(std::uint64_t offset) const { return readLE(bytes, offset, 8); }
};

constexpr std::uint64_t endRecordSignature = 0x06054B50;
constexpr std::uint64_t zip64LocatorSignature = 0x07064B50;
constexpr std::uint64_t zip64EndRecordSignature = 0x06064B50;
constexpr std::uint64_t centralHeaderSignature = 0x02014B50;

Error invalid() { return Error::make(Error::Kind::invalidArchive); }

// Reads the ZIP64 sizes of a record from its extra field: the uncompressed size first, then
// the compressed size, each present only when its header value is 0xFFFFFFFF.
bool readZip64Sizes(QByteArrayView extra, ThreeMFZipEntry& entry, bool needUncompressed, bool needCompressed)
{
    std::uint64_t cursor = 0;
    const std::uint64_t length = std::uint64_t(extra.size());
    while (length - cursor >= 4) {
        const Record header{extra};
        const std::uint64_t id = header.u16(cursor);
        const std::uint64_t size = header.u16(cursor + 2);
        const std::uint64_t data = cursor + 4;
        if (length - data < size)
            return false;
        if (id == 1) {
            const std::uint64_t needed = (needUncompressed ? 8 : 0) + (needCompressed ? 8 : 0);
            if (size < needed)
                return false;
            std::uint64_t at = data;
            if (needUncompressed) {
                entry.uncompressedSize = header.u64(at);
                at += 8;
            }
            if (needCompressed)
                entry.compressedSize = header.u64(at);
            return true;
        }
        cursor = data + size;
    }
    return false;
}

} // namespace

Result<std::vector<ThreeMFZipEntry>, ThreeMFDecoderError> parseCentralDirectory(QByteArrayView directory, int maxEntryCount)
{
    std::vector<ThreeMFZipEntry> entries;
    const std::uint64_t length = std::uint64_t(directory.size());
    std::uint64_t cursor = 0;
    while (cursor < length) {
        if (entries.size() >= std::size_t(std::max(maxEntryCount, 0)))
            return fail(Error::make(Error::Kind::tooManyEntries));
        if (length - cursor < 46)
            return fail(invalid());
        const Record header{directory.sliced(qsizetype(cursor))};
        if (header.u32(0) != centralHeaderSignature)
            return fail(invalid());
        const std::uint64_t nameLength = header.u16(28);
        const std::uint64_t extraLength = header.u16(30);
        const std::uint64_t commentLength = header.u16(32);
        const std::uint64_t recordLength = 46 + nameLength + extraLength + commentLength;
        if (length - cursor < recordLength)
            return fail(invalid());

        ThreeMFZipEntry entry;
        entry.nameBytes = directory.sliced(qsizetype(cursor + 46), qsizetype(nameLength)).toByteArray();
        entry.compressionMethod = std::uint16_t(header.u16(10));
        entry.isEncrypted = (header.u16(8) & 1) != 0;
        entry.compressedSize = header.u32(20);
        entry.uncompressedSize = header.u32(24);
        const bool needCompressed = entry.compressedSize == 0xFFFFFFFF;
        const bool needUncompressed = entry.uncompressedSize == 0xFFFFFFFF;
        if ((needCompressed || needUncompressed)
            && !readZip64Sizes(directory.sliced(qsizetype(cursor + 46 + nameLength), qsizetype(extraLength)), entry,
                               needUncompressed, needCompressed))
            return fail(invalid());

        const std::uint64_t host = header.u16(4) >> 8;
        if (host == 3 || host == 19) {
            const std::uint64_t mode = (header.u32(38) >> 16) & 0xF000;
            entry.isSymbolicLink = mode == 0xA000;
            entry.isSpecialFile = !entry.isSymbolicLink && mode != 0 && mode != 0x8000 && mode != 0x4000;
        }
        entries.push_back(std::move(entry));
        cursor += recordLength;
    }
    return entries;
}

Result<std::vector<ThreeMFZipEntry>, ThreeMFDecoderError> readCentralDirectory(std::uint64_t size, const ReadAt& readAt,
                                                                               int maxEntryCount)
{
    if (size < 22)
        return fail(invalid());
    const std::uint64_t tailLength = std::min(size, endRecordSearchWindow);
    auto tail = readAt(size - tailLength, tailLength);
    if (!tail)
        return fail(tail.error());
    const QByteArrayView tailBytes(*tail);

    // The end record nearest the end whose comment ends within the file.
    std::optional<std::uint64_t> found;
    for (std::uint64_t offset = tailLength - 22 + 1; offset-- > 0;) {
        const Record candidate{tailBytes.sliced(qsizetype(offset))};
        if (candidate.u32(0) == endRecordSignature && offset + 22 + candidate.u16(20) <= tailLength) {
            found = offset;
            break;
        }
    }
    if (!found)
        return fail(invalid());
    const Record end{tailBytes.sliced(qsizetype(*found))};
    std::uint64_t total = end.u16(10);
    std::uint64_t directorySize = end.u32(12);
    std::uint64_t directoryOffset = end.u32(16);

    if (total == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        const std::uint64_t endPosition = size - tailLength + *found;
        if (endPosition < 20)
            return fail(invalid());
        auto locatorBytes = readAt(endPosition - 20, 20);
        if (!locatorBytes)
            return fail(locatorBytes.error());
        const Record locator{QByteArrayView(*locatorBytes)};
        if (locator.u32(0) != zip64LocatorSignature)
            return fail(invalid());
        const std::uint64_t zip64Offset = locator.u64(8);
        if (zip64Offset > size || size - zip64Offset < 56)
            return fail(invalid());
        auto recordBytes = readAt(zip64Offset, 56);
        if (!recordBytes)
            return fail(recordBytes.error());
        const Record record{QByteArrayView(*recordBytes)};
        if (record.u32(0) != zip64EndRecordSignature || record.u32(16) != 0 || record.u32(20) != 0)
            return fail(invalid());
        total = record.u64(32);
        directorySize = record.u64(40);
        directoryOffset = record.u64(48);
    } else if (end.u16(4) != 0 || end.u16(6) != 0) {
        return fail(invalid());
    }

    if (total > std::uint64_t(std::max(maxEntryCount, 0)))
        return fail(Error::make(Error::Kind::tooManyEntries));
    if (directorySize > maxCentralDirectoryBytes || directoryOffset > size || size - directoryOffset < directorySize)
        return fail(invalid());
    auto directory = readAt(directoryOffset, directorySize);
    if (!directory)
        return fail(directory.error());
    auto entries = parseCentralDirectory(QByteArrayView(*directory), maxEntryCount);
    if (entries && entries->size() != total)
        return fail(invalid());
    return entries;
}

Result<std::vector<ThreeMFZipEntry>, ThreeMFDecoderError> readCentralDirectory(const QString& path, int maxEntryCount)
{
    // Non-blocking, so that a FIFO in the catalogue's place cannot hang the reader.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int code = errno;
        return fail(Error::archiveExtractionFailed(
            FileError{code == ENOENT ? FileError::Kind::notFound : FileError::Kind::notReadable, path, code}.description()));
    }
    struct stat status {};
    Result<std::vector<ThreeMFZipEntry>, ThreeMFDecoderError> result = fail(invalid());
    if (::fstat(fd, &status) != 0) {
        result = fail(Error::fileFailed(FileError{FileError::Kind::ioFailure, path, errno}));
    } else if (!S_ISREG(status.st_mode)) {
        result = fail(invalid());
    } else {
        const ReadAt readAt = [fd, &path](std::uint64_t offset, std::uint64_t length) -> Result<QByteArray, ThreeMFDecoderError> {
            QByteArray bytes(qsizetype(length), Qt::Uninitialized);
            std::uint64_t done = 0;
            while (done < length) {
                const ssize_t got = ::pread(fd, bytes.data() + done, length - done, off_t(offset + done));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    return fail(Error::fileFailed(FileError{FileError::Kind::ioFailure, path, errno}));
                if (got == 0)
                    return fail(invalid());
                done += std::uint64_t(got);
            }
            return bytes;
        };
        result = readCentralDirectory(std::uint64_t(status.st_size), readAt, maxEntryCount);
    }
    ::close(fd);
    return result;
}

Result<void, ThreeMFDecoderError> validateEntries(const std::vector<ThreeMFZipEntry>& entries,
                                                  std::uint64_t maxUncompressedBytes, int maxEntryCount)
{
    if (entries.size() > std::size_t(std::max(maxEntryCount, 0)))
        return fail(Error::make(Error::Kind::tooManyEntries));
    std::uint64_t total = 0;
    for (const ThreeMFZipEntry& entry : entries) {
        if (!isSafeEntryName(entry.nameBytes) || entry.isSymbolicLink || entry.isSpecialFile)
            return fail(Error::make(Error::Kind::unsafeEntry));
        if (__builtin_add_overflow(total, entry.uncompressedSize, &total) || total > maxUncompressedBytes)
            return fail(Error::make(Error::Kind::archiveTooLarge));
    }
    return {};
}

bool isSafeEntryName(QByteArrayView name)
{
    if (name.isEmpty() || name.front() == '/' || name.front() == '\\' || name.contains('\0'))
        return false;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            if (i - start == 2 && name[start] == '.' && name[start + 1] == '.')
                return false;
            start = i + 1;
        }
    }
    return true;
}

} // namespace ThreeMFPackageCheck
