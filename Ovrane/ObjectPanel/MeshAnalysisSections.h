#pragma once

#include "Formats/ModelFileFormat.h"
#include "Geometry/MeshInspection.h"

class DetailsSection;
class QWidget;

// The three read-only geometry sections of the file tab, built from the object's insight:
// "Géométrie 3D" (the figures, a progress row while the mesh is analysed, or why there are
// none), "Intégrité" (only with a topology) and "Pièces" (only with parts).
namespace MeshAnalysisSections {

DetailsSection* geometry(const MeshInspection* analysis, bool isAnalyzing, ModelFileFormat format, QWidget* parent);
DetailsSection* integrity(const MeshTopology& topology, QWidget* parent);
DetailsSection* parts(const std::vector<MeshPartSummary>& parts, QWidget* parent);

} // namespace MeshAnalysisSections
