#pragma once

#include <QString>

#include <cstdint>

// One file of a 3MF package; `id` and `path` are both the path inside the package.
struct ThreeMFPackageFile {
    QString id;
    QString path;
    std::int64_t byteCount = 0;

    bool operator==(const ThreeMFPackageFile&) const = default;
};
