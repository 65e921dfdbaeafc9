#pragma once

#include "Core/Result.h"
#include "Core/UserFacingError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

struct zip;

// A ZIP archive read in process through libzip: its entry list, and the data of single
// entries, inflated under a byte limit that holds whatever sizes the archive declares.
// Move-only; not shared between threads.
class ZipArchive {
public:
    struct Entry {
        QString name; // as stored, decoded as UTF-8 with invalid sequences replaced
        std::uint64_t uncompressedSize = 0; // as declared by the archive
        std::uint64_t index = 0;
    };

    struct Error {
        enum class Kind { notReadable, notAnArchive, tooManyEntries, entryMissing, entryTooLarge, damaged };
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

    const std::vector<Entry>& entries() const { return m_entries; }
    QStringList entryNames() const;
    // The first entry of that exact name.
    std::optional<Entry> entry(const QString& name) const;

    // The entry's data. Fails with entryTooLarge when the declared size or the inflated bytes
    // exceed maxBytes (inflating stops at the limit), and with damaged when the data cannot
    // be inflated or is shorter than declared.
    Result<QByteArray, Error> read(const Entry& entry, std::uint64_t maxBytes) const;

private:
    ZipArchive(zip* archive, QString path, std::vector<Entry> entries);

    zip* m_archive = nullptr;
    QString m_path;
    std::vector<Entry> m_entries;
};

static_assert(UserFacingError<ZipArchive::Error>);
