/*
 * Copies the measures the print checks need out of a mesh inspection, taking the volume through
 * volumeMM3() rather than the signed field.
 */
#include "Printing/PrintGeometry.h"

#include "Geometry/MeshInspection.h"

PrintGeometry PrintGeometry::fromInspection(const MeshInspection& inspection)
{
    PrintGeometry geometry;
    geometry.dimensions = inspection.dimensions;
    geometry.volumeMM3 = inspection.volumeMM3();
    geometry.surfaceAreaMM2 = inspection.surfaceAreaMM2;
    geometry.overhangAreaMM2 = inspection.overhangAreaMM2;
    // Without a topology the three fields keep their defaults, which keeps "not examined" distinct
    // from a count of zero.
    if (const auto& topology = inspection.topology) {
        geometry.boundaryEdgeCount = topology->boundaryEdgeCount;
        geometry.nonManifoldEdgeCount = topology->nonManifoldEdgeCount;
        geometry.hasConsistentOutwardOrientation = topology->hasConsistentOutwardOrientation;
    }
    return geometry;
}
