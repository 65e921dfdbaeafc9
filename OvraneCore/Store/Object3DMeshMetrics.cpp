// The mesh measures stored on an Object3D record.

#include "Store/Object3D.h"

#include "Geometry/MeshInspection.h"

#include <algorithm>
#include <cmath>

namespace {

// Equal within a relative 0.001 of the larger magnitude; two zeros match, a NaN never does.
bool measuresMatch(double a, double b)
{
    // Needed before std::max: for 0 and NaN it would return 0, and the zero test below would then
    // report a match.
    if (std::isnan(a) || std::isnan(b))
        return false;
    const double larger = std::max(std::abs(a), std::abs(b));
    // Avoids 0/0, which gives NaN and would make two equal zeros differ.
    if (larger == 0)
        return true;
    // For example, 100 and 100.05 differ by about 0.0005 and match; 100 and 100.2 differ by about
    // 0.002 and do not.
    return std::abs(a - b) / larger < 0.001;
}

} // namespace

std::optional<PrintGeometry> Object3D::storedPrintGeometry() const
{
    // After clearMeshMetrics the sizes read 0, and this test keeps those zeros from passing as
    // real measures.
    if (meshGeometryVersion() != currentMeshGeometryVersion)
        return std::nullopt;
    PrintGeometry geometry;
    geometry.dimensions.width = meshWidthMM();
    geometry.dimensions.depth = meshDepthMM();
    geometry.dimensions.height = meshHeightMM();
    geometry.volumeMM3 = meshVolumeMM3();
    geometry.surfaceAreaMM2 = meshSurfaceAreaMM2();
    geometry.overhangAreaMM2 = meshOverhangAreaMM2();
    geometry.boundaryEdgeCount = meshBoundaryEdgeCount();
    geometry.nonManifoldEdgeCount = meshNonManifoldEdgeCount();
    geometry.hasConsistentOutwardOrientation = meshOutwardOrientation();
    return geometry;
}

void Object3D::applyMeshInspection(const MeshInspection& inspection)
{
    // Topology found for the same mesh survives a quick inspection made without it.
    if (!inspection.topology && !meshMetricsMatch(inspection))
        clearMeshTopology();
    // The comparison above has to come before these setters: once they have run, the stored values
    // would match the inspection whatever mesh was there before.
    setMeshGeometryVersion(currentMeshGeometryVersion);
    setMeshWidthMM(inspection.dimensions.width);
    setMeshDepthMM(inspection.dimensions.depth);
    setMeshHeightMM(inspection.dimensions.height);
    setMeshVolumeMM3(inspection.volumeMM3());
    setMeshSurfaceAreaMM2(inspection.surfaceAreaMM2);
    setMeshOverhangAreaMM2(inspection.overhangAreaMM2);
    // Without topology nothing is written here, so the counts stay as the first step kept or
    // cleared them.
    if (const auto& topology = inspection.topology) {
        setMeshBoundaryEdgeCount(topology->boundaryEdgeCount);
        setMeshNonManifoldEdgeCount(topology->nonManifoldEdgeCount);
        setMeshOutwardOrientation(topology->hasConsistentOutwardOrientation);
    }
}

bool Object3D::meshMetricsMatch(const MeshInspection& inspection) const
{
    // Measures of another version count as different, so a quick inspection then clears the
    // topology.
    if (meshGeometryVersion() != currentMeshGeometryVersion)
        return false;
    // In this order, reading each stored value only when the ones before matched.
    return measuresMatch(meshWidthMM(), inspection.dimensions.width) &&
           measuresMatch(meshDepthMM(), inspection.dimensions.depth) &&
           measuresMatch(meshHeightMM(), inspection.dimensions.height) &&
           measuresMatch(meshVolumeMM3(), inspection.volumeMM3()) &&
           measuresMatch(meshSurfaceAreaMM2(), inspection.surfaceAreaMM2);
}

void Object3D::clearMeshMetrics()
{
    // Zero differs from the current version, so storedPrintGeometry gives none from here on.
    setMeshGeometryVersion(0);
    setMeshWidthMM(0);
    setMeshDepthMM(0);
    setMeshHeightMM(0);
    setMeshVolumeMM3(0);
    setMeshSurfaceAreaMM2(0);
    setMeshOverhangAreaMM2(0);
    clearMeshTopology();
}

void Object3D::clearMeshTopology()
{
    // The three values are cleared together, as they come from one topology result.
    setMeshBoundaryEdgeCount(std::nullopt);
    setMeshNonManifoldEdgeCount(std::nullopt);
    setMeshOutwardOrientation(std::nullopt);
}
