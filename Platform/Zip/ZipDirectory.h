#pragma once

#include "Core/Result.h"
#include "Core/UserFacingError.h"
#include "Zip/ZipEntry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The one reader of ZIP central directories: the end record found from the archive's end
// (ZIP64 records included), then the directory's records, without reading any local header
// or compressed data. Every offset and length read from the archive is checked against the
// archive's length and the limits before it is used.
namespace ZipDirectory {

// The fixed end record (22 bytes) plus the longest comment (65,535 bytes).
inline constexpr std::uint64_t endRecordSearchWindow = 65'557;

struct Limits {
    std::uint64_t maxEntries = 10'000;
    std::uint64_t maxDirectoryBytes = 33'554'432; // 32 MiB
    // Lenient listing for what a file says about itself: the records before the first damaged
    // one, at most maxEntries of them (more is no error), the declared directory size and
    // entry count not checked. Strict otherwise: any damage fails the whole directory.
    bool listsUpToDamage = false;
};

struct Error {
    enum class Kind {
        notReadable,    // the file cannot be opened or read (systemError says why)
        invalidArchive, // no end record, or a damaged record or directory
        tooManyEntries, // more entries than the limit
    };
    Kind kind = Kind::invalidArchive;
    QString path;        // the archive, when read from a file
    int systemError = 0; // errno of notReadable, 0 when none

    QString description() const;
    bool isCancellation() const { return false; }
};

// Reads exactly `length` bytes at `offset`; fewer bytes is invalidArchive.
using ReadAt = std::function<Result<QByteArray, Error>(std::uint64_t offset, std::uint64_t length)>;

// The entries of an archive of the given size, in directory order.
Result<std::vector<ZipEntry>, Error> read(std::uint64_t size, const ReadAt& readAt, const Limits& limits);
// The same for the archive at path (a regular file; opened without blocking, so a FIFO in its
// place cannot hang the reader).
Result<std::vector<ZipEntry>, Error> read(const QString& path, const Limits& limits);
// The same over bytes in memory.
Result<std::vector<ZipEntry>, Error> read(QByteArrayView archive, const Limits& limits);
// The offset of the end record in the archive: the signature nearest the end, among the last
// endRecordSearchWindow bytes, whose comment ends within the archive.
std::optional<std::uint64_t> endRecordOffset(QByteArrayView archive);
// The records of a central directory, in order.
Result<std::vector<ZipEntry>, Error> parse(QByteArrayView directory, const Limits& limits);

} // namespace ZipDirectory

static_assert(UserFacingError<ZipDirectory::Error>);
