#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace OvraneQuickLook {

// A vertex position in millimetres.
using Vertex = std::array<float, 3>;

// The mesh one reader gives back: the readers never check the indices against the vertex
// count; every consumer skips a triangle whose indices are not all in range.
struct MeshData {
    struct Triangle {
        int64_t first = 0;
        int64_t second = 0;
        int64_t third = 0;
    };

    std::vector<Vertex> vertices;
    std::vector<Triangle> triangles;
    QString format;
    QMap<QString, QString> metadata;
    QStringList configurationFiles;
};

} // namespace OvraneQuickLook
