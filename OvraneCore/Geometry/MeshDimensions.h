#pragma once

// The extents of an axis-aligned box in scene units (millimetres): the size of a mesh, or
// the bed of a printer. Equal when all three fields are equal, so a NaN field never is.
struct MeshDimensions {
    double width = 0;  // along x
    double depth = 0;  // along y
    double height = 0; // along z

    friend bool operator==(const MeshDimensions&, const MeshDimensions&) = default;
};
