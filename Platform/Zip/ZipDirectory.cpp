/*
 * Lists a ZIP archive's entries from its central directory alone. The path and in-memory overloads
 * of read each wrap their source in a ReadAt callback and hand it to the sized overload, which
 * reads the archive's tail, locates the end record, follows the ZIP64 locator when a value is
 * saturated, then fetches the directory and passes it to parse. Limits decides at each stage
 * whether damage fails the call or merely ends the listing. Errors raised below the path overload
 * may lack a path, which it fills in before returning.
 */
#include "Zip/ZipDirectory.h"

#include "Files/FileError.h"
#include "Resources/PlatformResources.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZipDirectory {
namespace {

// Does no bounds check: the caller must know that offset + width lies within bytes. Starting from
// the highest byte makes the result independent of the host's byte order, so 50 4B 05 06 gives
// 0x06054B50.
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
    // A view, not a copy: the buffer it was made from must outlive the Record.
    QByteArrayView bytes;
    std::uint64_t u16(std::uint64_t offset) const { return readLE(bytes, offset, 2); }
    std::uint64_t u32(std::uint64_t offset) const { return readLE(bytes, offset, 4); }
    std::uint64_t u64(std::uint64_t offset) const { return readLE(bytes, offset, 8); }
};

constexpr std::uint64_t endRecordSignature = 0x06054B50;
constexpr std::uint64_t zip64LocatorSignature = 0x07064B50;
constexpr std::uint64_t zip64EndRecordSignature = 0x06064B50;
constexpr std::uint64_t centralHeaderSignature = 0x02014B50;

// The path stays empty here because parse and the sized read do not know which file they serve.
Error invalid() { return Error{Error::Kind::invalidArchive, {}, 0}; }
Error tooMany() { return Error{Error::Kind::tooManyEntries, {}, 0}; }

// Reads the ZIP64 fields of a record from its extra field: the uncompressed size, the
// compressed size and the local header's offset, in that order, each present only when its
// header value is 0xFFFFFFFF.
bool readZip64Fields(QByteArrayView extra, ZipEntry& entry, bool needUncompressed, bool needCompressed, bool needOffset)
{
    std::uint64_t cursor = 0;
    const std::uint64_t length = std::uint64_t(extra.size());
    // The extra field is a chain of blocks, each a 2-byte id and a 2-byte size before its data.
    // The cursor never passes length, since each size is checked before the step, so this unsigned
    // subtraction cannot wrap.
    while (length - cursor >= 4) {
        const Record header{extra};
        const std::uint64_t id = header.u16(cursor);
        const std::uint64_t size = header.u16(cursor + 2);
        const std::uint64_t data = cursor + 4;
        if (length - data < size)
            return false;
        if (id == 1) {
            std::uint64_t at = data;
            // Values are packed without gaps for those not needed. If only the compressed size and
            // the offset are saturated, they are read at data and data + 8, and the block must
            // hold at least 16 bytes.
            for (auto [needed, field] : {std::pair{needUncompressed, &entry.uncompressedSize},
                                         std::pair{needCompressed, &entry.compressedSize},
                                         std::pair{needOffset, &entry.localHeaderOffset}}) {
                if (!needed)
                    continue;
                // A block that is too short fails, but fields already resolved keep their new
                // values; a lenient listing keeps the entry in that state.
                if (data + size - at < 8)
                    return false;
                *field = header.u64(at);
                at += 8;
            }
            return true;
        }
        cursor = data + size;
    }
    // No block with id 1, although the caller needed at least one value from it.
    return false;
}

} // namespace

QString Error::description() const
{
    const QString name = QFileInfo(path).fileName();
    switch (kind) {
    case Kind::notReadable:
        return FileError{systemError == ENOENT ? FileError::Kind::notFound : FileError::Kind::notReadable, path, systemError}
            .description();
    case Kind::tooManyEntries:
        return PlatformResources::text("L’archive « %1 » contient trop de fichiers.").arg(name);
    case Kind::invalidArchive:
        // Leaves the switch for the general message below.
        break;
    }
    return PlatformResources::text("Le fichier « %1 » n’est pas une archive ZIP valide.").arg(name);
}

std::optional<std::uint64_t> endRecordOffset(QByteArrayView archive)
{
    const std::uint64_t length = std::uint64_t(archive.size());
    if (length < 22)
        return std::nullopt;
    const std::uint64_t window = std::min(length, endRecordSearchWindow);
    // Walks backwards from the last place a 22-byte record fits. With a 10-byte comment in a
    // 100-byte archive, the match comes at back = 32: offset 68, and 68 + 22 + 10 = 100. The
    // comment check rejects chance signatures whose supposed comment would run past the end, while
    // bytes after the comment are tolerated.
    for (std::uint64_t back = 22; back <= window; ++back) {
        const std::uint64_t offset = length - back;
        const Record candidate{archive.sliced(qsizetype(offset))};
        if (candidate.u32(0) == endRecordSignature && offset + 22 + candidate.u16(20) <= length)
            return offset;
    }
    return std::nullopt;
}

Result<std::vector<ZipEntry>, Error> parse(QByteArrayView directory, const Limits& limits)
{
    std::vector<ZipEntry> entries;
    const std::uint64_t length = std::uint64_t(directory.size());
    std::uint64_t cursor = 0;
    // Moves the entries out, so its result must be returned at once.
    const auto damaged = [&]() -> Result<std::vector<ZipEntry>, Error> {
        if (limits.listsUpToDamage)
            return std::move(entries);
        return fail(invalid());
    };
    while (cursor < length) {
        // Checked only while bytes remain, so a directory with exactly maxEntries records passes.
        if (entries.size() >= limits.maxEntries) {
            if (limits.listsUpToDamage)
                break;
            return fail(tooMany());
        }
        if (length - cursor < 46)
            return damaged();
        const Record header{directory.sliced(qsizetype(cursor))};
        if (header.u32(0) != centralHeaderSignature)
            return damaged();
        const std::uint64_t nameLength = header.u16(28);
        const std::uint64_t extraLength = header.u16(30);
        const std::uint64_t commentLength = header.u16(32);
        const std::uint64_t recordLength = 46 + nameLength + extraLength + commentLength;
        // The fixed part and the name are the least an entry needs; a cut in the extra field or
        // comment is handled further down, once the entry is filled.
        if (length - cursor < 46 + nameLength)
            return damaged();

        ZipEntry entry;
        entry.nameBytes = directory.sliced(qsizetype(cursor + 46), qsizetype(nameLength)).toByteArray();
        entry.compressionMethod = std::uint16_t(header.u16(10));
        entry.isEncrypted = (header.u16(8) & 1) != 0;
        entry.crc32 = std::uint32_t(header.u32(16));
        entry.compressedSize = header.u32(20);
        entry.uncompressedSize = header.u32(24);
        entry.localHeaderOffset = header.u32(42);
        if (length - cursor < recordLength) {
            // A lenient listing keeps a last record whose extra field or comment is cut off.
            if (!limits.listsUpToDamage)
                return fail(invalid());
            entries.push_back(std::move(entry));
            break;
        }
        // Noted before readZip64Fields overwrites the fields, as these flags also tell it which
        // values its block contains.
        const bool needCompressed = entry.compressedSize == 0xFFFFFFFF;
        const bool needUncompressed = entry.uncompressedSize == 0xFFFFFFFF;
        const bool needOffset = entry.localHeaderOffset == 0xFFFFFFFF;
        if ((needCompressed || needUncompressed || needOffset)
            && !readZip64Fields(directory.sliced(qsizetype(cursor + 46 + nameLength), qsizetype(extraLength)), entry,
                                needUncompressed, needCompressed, needOffset)
            && !limits.listsUpToDamage)
            return fail(invalid());

        // The high byte of this field names the host system. Only for Unix (3) and OS X (19) do
        // the upper 16 bits of the external attributes hold a file mode: 0xA1FF0000 gives 0xA1FF,
        // masked to 0xA000, a symbolic link. A mode of 0 records no type and sets neither flag.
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

Result<std::vector<ZipEntry>, Error> read(std::uint64_t size, const ReadAt& readAt, const Limits& limits)
{
    if (size < 22)
        return fail(invalid());
    // One read covers every place where the end record can start, and small archives are read
    // whole.
    const std::uint64_t tailLength = std::min(size, endRecordSearchWindow);
    auto tail = readAt(size - tailLength, tailLength);
    if (!tail)
        return fail(tail.error());
    const QByteArrayView tailBytes(*tail);

    const std::optional<std::uint64_t> found = endRecordOffset(tailBytes);
    if (!found)
        return fail(invalid());
    const Record end{tailBytes.sliced(qsizetype(*found))};
    // Turns an offset within the tail into one within the archive. For 100,000 bytes the tail
    // starts at 34,443, so a record found at 65,535 is at 99,978.
    const std::uint64_t endPosition = size - tailLength + *found;
    std::uint64_t total = end.u16(10);
    std::uint64_t directorySize = end.u32(12);
    std::uint64_t directoryOffset = end.u32(16);

    // One saturated value is enough to take all three from the ZIP64 record. Its locator is the 20
    // bytes directly before the end record.
    if (total == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        if (endPosition < 20)
            return fail(invalid());
        auto locatorBytes = readAt(endPosition - 20, 20);
        if (!locatorBytes)
            return fail(locatorBytes.error());
        const Record locator{QByteArrayView(*locatorBytes)};
        if (locator.u32(0) != zip64LocatorSignature)
            return fail(invalid());
        const std::uint64_t zip64Offset = locator.u64(8);
        // Comparing first keeps the subtraction from wrapping on a huge offset.
        if (zip64Offset > size || size - zip64Offset < 56)
            return fail(invalid());
        auto recordBytes = readAt(zip64Offset, 56);
        if (!recordBytes)
            return fail(recordBytes.error());
        const Record record{QByteArrayView(*recordBytes)};
        // Both disk numbers must be 0, as the directory has to be on this single disk.
        if (record.u32(0) != zip64EndRecordSignature || record.u32(16) != 0 || record.u32(20) != 0)
            return fail(invalid());
        total = record.u64(32);
        directorySize = record.u64(40);
        directoryOffset = record.u64(48);
    } else if ((end.u16(4) != 0 || end.u16(6) != 0) && !limits.listsUpToDamage) {
        return fail(invalid());
    }

    if (limits.listsUpToDamage) {
        // What lies between the directory's start and the end record, whatever size is declared.
        if (directoryOffset > endPosition)
            return fail(invalid());
        // The span can also take in ZIP64 records that follow the directory; parse stops at their
        // signature and returns what it has. The declared count still caps the listing through
        // listing.maxEntries.
        directorySize = std::min(endPosition - directoryOffset, limits.maxDirectoryBytes);
        Limits listing = limits;
        listing.maxEntries = std::min(total, limits.maxEntries);
        auto directory = readAt(directoryOffset, directorySize);
        if (!directory)
            return fail(directory.error());
        return parse(QByteArrayView(*directory), listing);
    }
    // Refuses on the declared count before the directory is read; parse applies the limit again to
    // the records actually present.
    if (total > limits.maxEntries)
        return fail(tooMany());
    if (directorySize > limits.maxDirectoryBytes || directoryOffset > size || size - directoryOffset < directorySize)
        return fail(invalid());
    auto directory = readAt(directoryOffset, directorySize);
    if (!directory)
        return fail(directory.error());
    auto entries = parse(QByteArrayView(*directory), limits);
    // Strict reading requires the declared count to match: 5 declared and 4 found is an invalid
    // archive.
    if (entries && entries->size() != total)
        return fail(invalid());
    return entries;
}

Result<std::vector<ZipEntry>, Error> read(QByteArrayView archive, const Limits& limits)
{
    // Captures only the view, which is enough because the callback is not used after this call
    // returns.
    const ReadAt readAt = [archive](std::uint64_t offset, std::uint64_t length) -> Result<QByteArray, Error> {
        if (offset > std::uint64_t(archive.size()) || std::uint64_t(archive.size()) - offset < length)
            return fail(invalid());
        return archive.sliced(qsizetype(offset), qsizetype(length)).toByteArray();
    };
    return read(std::uint64_t(archive.size()), readAt, limits);
}

Result<std::vector<ZipEntry>, Error> read(const QString& path, const Limits& limits)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail(Error{Error::Kind::notReadable, path, errno});
    struct stat status {};
    // The result that stands when the path opens but is no regular file, such as a folder.
    Result<std::vector<ZipEntry>, Error> result = fail(Error{Error::Kind::invalidArchive, path, 0});
    if (::fstat(fd, &status) != 0) {
        result = fail(Error{Error::Kind::notReadable, path, errno});
    } else if (S_ISREG(status.st_mode)) {
        const ReadAt readAt = [fd, &path](std::uint64_t offset, std::uint64_t length) -> Result<QByteArray, Error> {
            QByteArray bytes(qsizetype(length), Qt::Uninitialized);
            std::uint64_t done = 0;
            // pread may return fewer bytes than asked, so the loop continues from done; an
            // interrupted call is simply repeated.
            while (done < length) {
                const ssize_t got = ::pread(fd, bytes.data() + done, length - done, off_t(offset + done));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    return fail(Error{Error::Kind::notReadable, path, errno});
                // End of file before length bytes, for instance when the file shrank after fstat.
                if (got == 0)
                    return fail(Error{Error::Kind::invalidArchive, path, 0});
                done += std::uint64_t(got);
            }
            return bytes;
        };
        result = read(std::uint64_t(status.st_size), readAt, limits);
        // Errors made by readAt already carry the path; those from invalid() and tooMany() get it
        // here.
        if (!result && result.error().path.isEmpty())
            result = fail(Error{result.error().kind, path, result.error().systemError});
    }
    ::close(fd);
    return result;
}

} // namespace ZipDirectory
