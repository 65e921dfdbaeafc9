#pragma once

#include "Printing/PrintEstimate.h"

#include <optional>

struct MeshInspection;
struct PrintSettings;

// Forecasts a print from the mesh measures alone, without slicing: the walls are a skin of
// nozzle-wide loops over the whole surface, the inside is filled at the infill density, the
// plastic is laid as a bead one nozzle wide and one layer high at the print speed, and the
// head travels once around the footprint per layer.
namespace PrintEstimator {

// No estimate when the mesh has no volume (0 or NaN) or when the nozzle diameter, layer
// height, print speed or filament diameter is not strictly positive. A negative volume
// (inward winding) counts by its absolute value.
std::optional<PrintEstimate> estimate(const MeshInspection& inspection, const PrintSettings& settings);

} // namespace PrintEstimator
