#include "Analysis/MeshAnalyzer.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace OvraneQuickLook::MeshAnalyzer {

std::vector<Density> densities()
{
    return {{QStringLiteral("PLA"), 1.24},
            {QStringLiteral("PETG"), 1.27},
            {QStringLiteral("ABS"), 1.04},
            {QCoreApplication::translate("OvraneQuickLook", "Aluminium"), 2.7}};
}

bool isValidTriangle(const std::vector<Vertex>& vertices, const MeshData::Triangle& t)
{
    const auto count = static_cast<int64_t>(vertices.size());
    if (t.first < 0 || t.first >= count || t.second < 0 || t.second >= count || t.third < 0 || t.third >= count)
        return false;
    for (const int64_t index : {t.first, t.second, t.third}) {
        const Vertex& v = vertices[size_t(index)];
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
            return false;
    }
    return true;
}

MeshAnalysis analyze(const std::vector<Vertex>& vertices, const std::vector<MeshData::Triangle>& triangles,
                     const QString& format, const QMap<QString, QString>& metadata, const QStringList& configurationFiles)
{
    MeshAnalysis analysis;
    analysis.format = format;
    analysis.metadata = metadata;
    analysis.configurationFiles = configurationFiles;

    int64_t count = 0;
    double sum = 0;
    constexpr float inf = std::numeric_limits<float>::infinity();
    float minimum[3] = {inf, inf, inf};
    float maximum[3] = {-inf, -inf, -inf};
    for (const MeshData::Triangle& t : triangles) {
        if (!isValidTriangle(vertices, t))
            continue;
        const Vertex& a = vertices[size_t(t.first)];
        const Vertex& b = vertices[size_t(t.second)];
        const Vertex& c = vertices[size_t(t.third)];
        ++count;
        const float cx = b[1] * c[2] - b[2] * c[1];
        const float cy = b[2] * c[0] - b[0] * c[2];
        const float cz = b[0] * c[1] - b[1] * c[0];
        const float term = (a[0] * cx + a[1] * cy) + a[2] * cz;
        sum += static_cast<double>(term) / 6.0;
        for (int axis = 0; axis < 3; ++axis) {
            minimum[axis] = std::min({minimum[axis], a[axis], b[axis], c[axis]});
            maximum[axis] = std::max({maximum[axis], a[axis], b[axis], c[axis]});
        }
    }
    analysis.triangleCount = count;
    if (count == 0)
        return analysis;
    // Corners this far apart can still overflow a float difference; such a box is not a size.
    for (int axis = 0; axis < 3; ++axis) {
        const float size = maximum[axis] - minimum[axis];
        analysis.dimensionsMm[size_t(axis)] = std::isfinite(size) ? size : 0;
    }
    analysis.volumeCm3 = std::isfinite(sum) ? std::abs(sum) / 1000.0 : 0;
    for (const Density& density : densities())
        analysis.estimatedWeights.push_back({density.material, density.gramsPerCm3 * analysis.volumeCm3});
    return analysis;
}

} // namespace OvraneQuickLook::MeshAnalyzer
