/*
 * Compares mesh measures with the printer settings and collects a list of checks: bed first, then
 * topology, orientation, wall thickness and overhangs. The inspection overloads convert to
 * PrintGeometry first, so both kinds of input go through the same rules, and readiness() wraps the
 * resulting list. An unknown measure adds a warning of its own instead of counting as a pass.
 */
#include "Printing/PrintChecker.h"

#include "Geometry/MeshInspection.h"
#include "Printing/PrintGeometry.h"
#include "Printing/PrintSettings.h"
#include "Resources/CoreResources.h"

#include <algorithm>
#include <limits>

namespace PrintChecker {

namespace {

using Kind = PrintCheck::Kind;
using Severity = PrintCheck::Severity;

PrintCheck warning(Kind kind, const char* french)
{
    return {kind, Severity::warning, CoreResources::text(french)};
}

// A text with a count: the count (a plain decimal integer) replaces %1; it also picks the
// plural form of a translation.
PrintCheck countWarning(Kind kind, const char* french, qint64 count)
{
    // The plural argument is an int, so a larger count is clamped for choosing the form only; the
    // text still shows the full number.
    const int pluralCount = int(std::min<qint64>(count, std::numeric_limits<int>::max()));
    return {kind, Severity::warning, CoreResources::text(french, pluralCount).arg(count)};
}

// Height is compared alone because the model is only turned about the vertical. A 200 × 250 model
// fits a 250 × 210 bed after a quarter turn, and equal sizes fit.
bool fitsBed(const MeshDimensions& model, const MeshDimensions& bed)
{
    if (!(model.height <= bed.height))
        return false;
    const bool straight = model.width <= bed.width && model.depth <= bed.depth;
    const bool quarterTurn = model.width <= bed.depth && model.depth <= bed.width;
    return straight || quarterTurn;
}

} // namespace

std::vector<PrintCheck> checks(const PrintGeometry& geometry, const PrintSettings& settings)
{
    std::vector<PrintCheck> result;

    const MeshDimensions& bed = settings.bed;
    if (bed.width > 0 && bed.depth > 0 && bed.height > 0) { // false for NaN too
        if (!fitsBed(geometry.dimensions, bed))
            result.push_back({Kind::exceedsBed, Severity::blocking,
                              CoreResources::text("Le modèle dépasse le volume du plateau.")});
    } else {
        result.push_back(warning(Kind::unknownBed, "Le volume du plateau n'est pas renseigné : la tenue sur le "
                                                   "plateau n'est pas vérifiée."));
    }

    const auto& boundary = geometry.boundaryEdgeCount;
    const auto& nonManifold = geometry.nonManifoldEdgeCount;
    // One missing count is enough for this warning, yet a count that is known is still tested
    // below.
    if (!boundary || !nonManifold)
        result.push_back(warning(Kind::unknownTopology, "Le maillage n'a pas encore été examiné en détail : les trous, "
                                                        "les arêtes non-manifold et les surplombs ne sont pas vérifiés."));
    if (boundary && *boundary > 0)
        result.push_back(countWarning(Kind::openMesh, "Le maillage est ouvert : %1 arêtes libres.", *boundary));
    if (nonManifold && *nonManifold > 0)
        result.push_back(countWarning(Kind::nonManifold, "Le maillage a %1 arêtes non-manifold.", *nonManifold));
    // Orientation is reported only once both counts are known; otherwise the topology warning
    // already covers it.
    if (boundary && nonManifold) {
        // An absent value means the orientation could not be established, while a false one means
        // it was found inconsistent. They lead to different messages.
        if (!geometry.hasConsistentOutwardOrientation)
            result.push_back(warning(Kind::unknownOrientation,
                                     "L'orientation des faces ne peut pas être établie sur un maillage ouvert ou "
                                     "non-manifold : les surplombs ne sont pas vérifiés."));
        else if (!*geometry.hasConsistentOutwardOrientation)
            result.push_back(warning(Kind::inconsistentOrientation,
                                     "L'orientation des faces n'est pas cohérente : la trancheuse peut confondre "
                                     "l'intérieur et l'extérieur, et les surplombs ne sont pas vérifiés."));
    }

    const double area = geometry.surfaceAreaMM2;
    // Guards both divisions below; a zero or NaN area skips the thickness and overhang checks.
    if (area > 0) {
        // The thickness of a slab of that volume whose two faces make up the surface.
        const double averageThickness = (geometry.volumeMM3 + geometry.volumeMM3) / area;
        // Without the volume test, a mesh of zero volume would have zero thickness and be reported
        // as thin-walled.
        if (geometry.volumeMM3 > 0 && settings.nozzleDiameter > averageThickness)
            result.push_back(warning(Kind::thinWalls, "L'épaisseur moyenne est inférieure au diamètre de la buse."));
        // Only a mesh known to face outwards tells which faces point down.
        if (geometry.hasConsistentOutwardOrientation == true &&
            geometry.overhangAreaMM2 / area > overhangRatioThreshold)
            result.push_back(warning(Kind::overhangs, "Des surfaces en surplomb demanderont des supports."));
    }
    return result;
}

std::vector<PrintCheck> checks(const MeshInspection& inspection, const PrintSettings& settings)
{
    return checks(PrintGeometry::fromInspection(inspection), settings);
}

PrintReadiness readiness(const PrintGeometry& geometry, const PrintSettings& settings)
{
    return PrintReadiness(checks(geometry, settings));
}

PrintReadiness readiness(const MeshInspection& inspection, const PrintSettings& settings)
{
    return PrintReadiness(checks(inspection, settings));
}

} // namespace PrintChecker
