#pragma once

#include "Geometry/MeshDimensions.h"

#include <QtGlobal>

#include <optional>

struct MeshInspection;

// The mesh measures the print checks work on: taken from an inspection, or rebuilt from the
// measures stored on a catalogue record. The topology fields are absent when the topology was
// not examined; the orientation also when the mesh is open or non-manifold.
struct PrintGeometry {
    MeshDimensions dimensions; // millimetres
    double volumeMM3 = 0;      // absolute volume
    double surfaceAreaMM2 = 0;
    double overhangAreaMM2 = 0;
    std::optional<qint64> boundaryEdgeCount;
    std::optional<qint64> nonManifoldEdgeCount;
    std::optional<bool> hasConsistentOutwardOrientation;

    // The inspection's measures, its volume made absolute; the three topology fields only
    // when the inspection has a topology.
    static PrintGeometry fromInspection(const MeshInspection& inspection);

    friend bool operator==(const PrintGeometry&, const PrintGeometry&) = default;
};
