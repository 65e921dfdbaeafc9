#pragma once

#include "Printing/PrintCheck.h"
#include "Printing/PrintReadiness.h"

#include <vector>

struct MeshInspection;
struct PrintGeometry;
struct PrintSettings;

// Whether a model is likely to print without changes on a printer, judged from mesh measures
// already taken (never from the file): does it fit the bed (a quarter turn allowed), is the
// mesh closed, manifold and consistently oriented, are the walls thicker than the nozzle, and
// does it need supports. Missing inputs become checks of their own; nothing fails.
namespace PrintChecker {

// Overhang area as a share of the surface area above which supports are announced.
inline constexpr double overhangRatioThreshold = 0.1;

// The checks in their fixed order, each kind at most once; messages in the current locale.
std::vector<PrintCheck> checks(const PrintGeometry& geometry, const PrintSettings& settings);
std::vector<PrintCheck> checks(const MeshInspection& inspection, const PrintSettings& settings);

PrintReadiness readiness(const PrintGeometry& geometry, const PrintSettings& settings);
PrintReadiness readiness(const MeshInspection& inspection, const PrintSettings& settings);

} // namespace PrintChecker
