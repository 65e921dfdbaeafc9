#pragma once

#include <QStringList>

#include <cstdint>

// What an OBJ file declares, from the leading keywords of its lines (OBJDetailsReader). Each
// list holds distinct, non-empty texts in order of first occurrence, at most 20.
struct OBJDetails {
    std::int64_t vertexCount = 0;
    std::int64_t textureCoordinateCount = 0;
    std::int64_t normalCount = 0;
    std::int64_t faceCount = 0;
    std::int64_t polygonFaceCount = 0; // faces naming four vertices or more
    QStringList objectNames;
    QStringList groupNames;
    QStringList materialNames;
    QStringList materialLibraries;
    QStringList comments; // collected, never shown

    bool operator==(const OBJDetails&) const = default;
};
