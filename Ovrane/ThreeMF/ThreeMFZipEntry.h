#pragma once

#include <QByteArray>

#include <cstdint>

// One record of a ZIP central directory, as the package check reads it.
struct ThreeMFZipEntry {
    QByteArray nameBytes; // the name exactly as stored
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0; // as declared (ZIP64 sizes resolved)
    std::uint16_t compressionMethod = 0;
    bool isEncrypted = false;    // general-purpose flag bit 0
    bool isSymbolicLink = false; // Unix mode 0xA000, made on a Unix or OS X host
    bool isSpecialFile = false;  // any other Unix mode but a file or a folder

    friend bool operator==(const ThreeMFZipEntry&, const ThreeMFZipEntry&) = default;
};
