#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// One record of a ZIP central directory, with the sizes ZIP64 records resolve.
struct ZipEntry {
    QByteArray nameBytes; // the name exactly as stored
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0; // as declared
    std::uint64_t localHeaderOffset = 0;
    std::uint32_t crc32 = 0;
    std::uint16_t compressionMethod = 0;
    bool isEncrypted = false;    // general-purpose flag bit 0
    bool isSymbolicLink = false; // Unix mode 0xA000, made on a Unix or OS X host
    bool isSpecialFile = false;  // any other Unix mode but a file or a folder

    static constexpr std::uint16_t storedMethod = 0;
    static constexpr std::uint16_t deflateMethod = 8;

    // The name decoded as UTF-8, invalid sequences replaced.
    QString name() const { return QString::fromUtf8(nameBytes); }
    bool isFolder() const { return nameBytes.endsWith('/'); }

    friend bool operator==(const ZipEntry&, const ZipEntry&) = default;
};
