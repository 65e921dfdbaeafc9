#pragma once

#include <QString>

#include <cstdint>

// One file listed in a ZIP archive's central directory (ZipDirectoryReader).
struct PackageFile {
    QString id;   // "<position among listed files>#<path>", e.g. "0#model.usdc"
    QString path; // the stored name, decoded as UTF-8 with invalid sequences replaced
    std::int64_t byteCount = 0; // uncompressed size, as the directory states it

    bool operator==(const PackageFile&) const = default;
};
