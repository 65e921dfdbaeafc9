#pragma once

#include "Analysis/MeshAnalysis.h"
#include "Import/MeshData.h"

namespace OvraneQuickLook::MeshAnalyzer {

struct Density {
    QString material;
    double gramsPerCm3 = 0;
};

// PLA, PETG, ABS and aluminium, in that order.
std::vector<Density> densities();

// Triangle count, box, enclosed volume and solid masses in one pass. A triangle counts only
// when its three indices name vertices and those vertices have finite coordinates.
MeshAnalysis analyze(const std::vector<Vertex>& vertices, const std::vector<MeshData::Triangle>& triangles,
                     const QString& format, const QMap<QString, QString>& metadata, const QStringList& configurationFiles);

// Whether a triangle names three vertices with finite coordinates.
bool isValidTriangle(const std::vector<Vertex>& vertices, const MeshData::Triangle& triangle);

} // namespace OvraneQuickLook::MeshAnalyzer
