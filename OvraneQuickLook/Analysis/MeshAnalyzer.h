#pragma once

#include "Analysis/MeshAnalysis.h"
#include "Import/MeshData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OvraneQuickLook::MeshAnalyzer {

struct Density {
    QString material;
    double gramsPerCm3 = 0;
};

// PLA, PETG, ABS and aluminium, in that order.
std::vector<Density> densities();

// The running figures of the analysis: triangles measured apart (in chunks on several threads)
// merge into one.
struct TriangleMeasure {
    static constexpr float inf = std::numeric_limits<float>::infinity();

    int64_t count = 0;
    double volumeSum = 0; // six times the signed volume of the tetrahedra from the origin, in mm³
    std::array<float, 3> low{inf, inf, inf};
    std::array<float, 3> high{-inf, -inf, -inf};

    // One triangle whose corners are finite.
    void add(const Vertex& a, const Vertex& b, const Vertex& c)
    {
        ++count;
        const float cx = b[1] * c[2] - b[2] * c[1];
        const float cy = b[2] * c[0] - b[0] * c[2];
        const float cz = b[0] * c[1] - b[1] * c[0];
        volumeSum += static_cast<double>((a[0] * cx + a[1] * cy) + a[2] * cz);
        for (size_t axis = 0; axis < 3; ++axis) {
            low[axis] = std::min({low[axis], a[axis], b[axis], c[axis]});
            high[axis] = std::max({high[axis], a[axis], b[axis], c[axis]});
        }
    }
    void merge(const TriangleMeasure& other);
};

inline bool isFinite(const Vertex& v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// The analysis of what a measure saw.
MeshAnalysis finish(const TriangleMeasure& measure, const QString& format, const QMap<QString, QString>& metadata,
                    const QStringList& configurationFiles);

// Triangle count, box, enclosed volume and solid masses in one pass. A triangle counts only
// when its three indices name vertices and those vertices have finite coordinates.
MeshAnalysis analyze(const std::vector<Vertex>& vertices, const std::vector<MeshData::Triangle>& triangles,
                     const QString& format, const QMap<QString, QString>& metadata, const QStringList& configurationFiles);

// Whether a triangle names three vertices with finite coordinates.
bool isValidTriangle(const std::vector<Vertex>& vertices, const MeshData::Triangle& triangle);

} // namespace OvraneQuickLook::MeshAnalyzer
