#pragma once

#include "Core/Result.h"
#include "Core/UserFacingError.h"
#include "Zip/ZipDirectory.h"
#include "Zip/ZipEntry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A ZIP archive read in process: its central directory (ZipDirectory, bounded), and whole
// entries inflated in memory under a byte limit that holds whatever sizes the archive
// declares. Stored and deflated entries are read; a deflated entry is inflated in one piece
// by libdeflate into a buffer of its declared size when it can, streamed through zlib
// otherwise; the size and the CRC are checked either way. Reads may run on several threads at
// once; the archive is move-only.
class ZipArchive {
public:
    using Entry = ZipEntry;

    struct Error {
        enum class Kind {
            notReadable,      // the file cannot be opened or read
            notAnArchive,     // no ZIP central directory, or a damaged one
            tooManyEntries,   // more entries than allowed
            entryMissing,     // no entry of that name
            entryTooLarge,    // declared or inflated beyond the caller's limit
            damaged,          // data that does not inflate, or not to the declared size and CRC
            unsupportedEntry, // encrypted, or compressed by a method other than stored or deflate
        };
        Kind kind = Kind::damaged;
        QString path;  // the archive
        QString entry; // the entry concerned, when there is one
        // French description shown to the user.
        QString description() const;
        bool isCancellation() const { return false; }
    };

    static constexpr std::uint64_t defaultMaxEntries = 10'000;

    ZipArchive(ZipArchive&& other) noexcept;
    ZipArchive& operator=(ZipArchive&& other) noexcept;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    // Fails when the file cannot be read, is no ZIP archive or holds more than maxEntries.
    static Result<ZipArchive, Error> open(const QString& path, std::uint64_t maxEntries = defaultMaxEntries);
    // The same with every limit of the directory reader; its error kept as it is.
    static Result<ZipArchive, ZipDirectory::Error> open(const QString& path, const ZipDirectory::Limits& limits);

    const QString& path() const { return m_path; }
    const std::vector<Entry>& entries() const { return m_entries; }
    QStringList entryNames() const;
    // The first entry of that exact name.
    std::optional<Entry> entry(const QString& name) const;

    // The entry's data. Fails with entryTooLarge when the declared size exceeds maxBytes or the
    // data inflates past the declared size (inflating stops there), unsupportedEntry for an
    // encrypted entry or another method, and damaged when the data cannot be inflated or differs
    // from the declared size or CRC.
    Result<QByteArray, Error> read(const Entry& entry, std::uint64_t maxBytes) const;

private:
    ZipArchive(int fd, std::uint64_t size, QString path, std::vector<Entry> entries);

    int m_fd = -1;
    std::uint64_t m_size = 0;
    QString m_path;
    std::vector<Entry> m_entries;
};

static_assert(UserFacingError<ZipArchive::Error>);
