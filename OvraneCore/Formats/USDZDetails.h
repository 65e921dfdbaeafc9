#pragma once

#include "Formats/PackageFile.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The summary of a USDZ package, derived from its listed files.
struct USDZDetails {
    explicit USDZDetails(std::vector<PackageFile> files = {});

    std::vector<PackageFile> files;
    std::optional<QString> rootLayer; // the first listed USD layer
    std::int64_t textureCount = 0;
    std::int64_t totalByteCount = 0;

    bool operator==(const USDZDetails&) const = default;

    // The lower-cased text after the last "." of a path's last component; empty without one.
    static QString pathExtension(const QString& path);
};
