#pragma once

#include "Zip/DataReader.h"
#include "Zip/ThreeMFReadLimits.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace OvraneQuickLook {

// A ZIP package held whole in memory: its entry names, and one entry's bytes (stored or
// deflated, ZIP64 included) under the read limits. Nothing is written to disk.
class ZIPArchive {
public:
    ZIPArchive(std::span<const uint8_t> data, ThreeMFReadLimits limits) : reader_{data}, limits_(limits) {}

    // Every central-directory name in directory order, duplicates kept.
    QStringList entryNames() const;
    // The bytes of the entry with exactly this name (the last one when several have it), or
    // nothing when no entry has it. Every central header is checked, whatever its name.
    std::optional<QByteArray> entryData(const QString& name) const;

    struct DirectoryLocation {
        uint64_t entryCount = 0;
        uint64_t offset = 0;
    };
    std::optional<int64_t> findEndOfCentralDirectory() const;
    DirectoryLocation centralDirectoryLocation(int64_t endRecordOffset) const;

private:
    struct CentralEntry {
        QString name;
        uint16_t method = 0;
        uint32_t crc = 0;
        uint64_t compressedSize = 0;
        uint64_t uncompressedSize = 0;
        uint64_t localHeaderOffset = 0;
        int64_t extraStart = 0;
        int64_t extraLength = 0;
    };
    // Walks the whole central directory, calling visit for every entry.
    template <class Visit>
    void walk(Visit&& visit) const;
    void applyZip64(CentralEntry& entry) const;
    QByteArray readLocalEntry(const CentralEntry& entry) const;

    DataReader reader_;
    ThreeMFReadLimits limits_;
};

// Inflates a raw DEFLATE stream (no zlib header) that must give exactly uncompressedSize
// bytes; the output grows as bytes arrive, so a declared size costs nothing until it is real.
QByteArray inflateRaw(std::span<const uint8_t> compressed, uint64_t uncompressedSize);

} // namespace OvraneQuickLook
