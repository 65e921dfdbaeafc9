#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace OvraneQuickLook {

// What the inspector column shows of a previewed mesh.
struct MeshAnalysis {
    struct Weight {
        QString material;
        double grams = 0;
    };

    QString format;
    int64_t triangleCount = 0;
    std::array<float, 3> dimensionsMm{0, 0, 0};
    double volumeCm3 = 0;
    std::vector<Weight> estimatedWeights;
    QMap<QString, QString> metadata;
    QStringList configurationFiles;
};

} // namespace OvraneQuickLook
