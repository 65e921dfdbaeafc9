/*
 * Turns triangles into the figures of a mesh analysis: count, box, enclosed volume and solid
 * masses. A TriangleMeasure gathers the running sums, merge joins measures taken apart, and finish
 * converts the result to sizes, cm³ and grams. For an indexed mesh, analyze runs that path in one
 * loop and leaves out the triangles that isValidTriangle refuses.
 */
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
    // Signed, so a negative index compares as negative. The range test has to come before the
    // lookups below, which do not check their index.
    const auto count = static_cast<int64_t>(vertices.size());
    if (t.first < 0 || t.first >= count || t.second < 0 || t.second >= count || t.third < 0 || t.third >= count)
        return false;
    return isFinite(vertices[size_t(t.first)]) && isFinite(vertices[size_t(t.second)]) && isFinite(vertices[size_t(t.third)]);
}

void TriangleMeasure::merge(const TriangleMeasure& other)
{
    count += other.count;
    volumeSum += other.volumeSum;
    // An empty measure holds +inf and -inf here, so merging it changes nothing.
    for (size_t axis = 0; axis < 3; ++axis) {
        low[axis] = std::min(low[axis], other.low[axis]);
        high[axis] = std::max(high[axis], other.high[axis]);
    }
}

MeshAnalysis finish(const TriangleMeasure& measure, const QString& format, const QMap<QString, QString>& metadata,
                    const QStringList& configurationFiles)
{
    MeshAnalysis analysis;
    analysis.format = format;
    analysis.metadata = metadata;
    analysis.configurationFiles = configurationFiles;
    analysis.triangleCount = measure.count;
    // Without triangles the box and volume stay zero and the weight list stays empty.
    if (measure.count == 0)
        return analysis;
    // Corners this far apart can still overflow a float difference; such a box is not a size.
    for (size_t axis = 0; axis < 3; ++axis) {
        const float size = measure.high[axis] - measure.low[axis];
        analysis.dimensionsMm[axis] = std::isfinite(size) ? size : 0;
    }
    // The sum is six times the signed volume, negative when the faces wind inwards, hence the abs.
    // A 10 mm cube sums to 6000, so 1000 mm³, 1 cm³ and 1.24 g of PLA. An infinite or NaN sum
    // gives 0.
    const double volume = measure.volumeSum / 6.0;
    analysis.volumeCm3 = std::isfinite(volume) ? std::abs(volume) / 1000.0 : 0;
    for (const Density& density : densities())
        analysis.estimatedWeights.push_back({density.material, density.gramsPerCm3 * analysis.volumeCm3});
    return analysis;
}

MeshAnalysis analyze(const std::vector<Vertex>& vertices, const std::vector<MeshData::Triangle>& triangles,
                     const QString& format, const QMap<QString, QString>& metadata, const QStringList& configurationFiles)
{
    TriangleMeasure measure;
    for (const MeshData::Triangle& t : triangles)
        if (isValidTriangle(vertices, t))
            measure.add(vertices[size_t(t.first)], vertices[size_t(t.second)], vertices[size_t(t.third)]);
    return finish(measure, format, metadata, configurationFiles);
}

} // namespace OvraneQuickLook::MeshAnalyzer
