/*
 * Estimates plastic, filament length, mass, time and cost from volume, area and dimensions. The
 * printed volume is worked out first, and the other figures derive from it, apart from the travel
 * time, which depends on the footprint and layer count.
 */
#include "Printing/PrintEstimator.h"

#include "Geometry/MeshInspection.h"
#include "Printing/PrintSettings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace PrintEstimator {

std::optional<PrintEstimate> estimate(const MeshInspection& inspection, const PrintSettings& settings)
{
    const double signedVolume = inspection.signedVolumeMM3;
    // Written as negated comparisons so that NaN fails them too.
    if (signedVolume == 0 || std::isnan(signedVolume) || !(settings.nozzleDiameter > 0) ||
        !(settings.layerHeight > 0) || !(settings.printSpeed > 0) || !(settings.filamentDiameter > 0))
        return std::nullopt;

    const double volume = std::abs(signedVolume);
    const double area = inspection.surfaceAreaMM2;

    const double loops = settings.wallLoops >= 2 ? double(settings.wallLoops) : 1.0;
    // Capped at the model's volume for thin parts. With volume 1000, area 600, two loops and a 0.4
    // nozzle, the shell is 480; 15 % infill of the remaining 520 adds 78, so 558 mm³ are printed.
    const double shell = std::min(volume, loops * settings.nozzleDiameter * area);
    const double inside = volume - shell >= 0 ? volume - shell : 0.0;
    const double infill = settings.infillDensity <= 0 ? 0.0 : std::min(100.0, settings.infillDensity);
    const double printed = std::min(volume, shell + infill * inside / 100);

    const double radius = settings.filamentDiameter * 0.5;
    const double filamentLength = printed / (std::numbers::pi * (radius * radius));
    const double grams = printed / 1000 * settings.densityGCm3;

    // A 0.4 × 0.2 mm bead at 50 mm/s lays 4 mm³ per second.
    const double extrusionSeconds = printed / (settings.nozzleDiameter * settings.layerHeight * settings.printSpeed);
    double travelSeconds = 0;
    // Without a positive travel speed, travel is left out rather than divided by zero.
    if (settings.travelSpeed > 0) {
        const MeshDimensions& size = inspection.dimensions;
        // A partial layer counts as whole: 10.1 mm at 0.2 mm gives 51.
        const double layers = std::max(std::ceil(size.height / settings.layerHeight), 1.0);
        travelSeconds = 2 * (size.width + size.depth) * layers / settings.travelSpeed;
    }

    PrintEstimate result;
    result.printedVolumeMM3 = printed;
    result.filamentLengthMM = filamentLength;
    result.grams = grams;
    result.duration = std::chrono::duration<double>(extrusionSeconds + travelSeconds);
    if (settings.pricePerKilogram)
        result.cost = grams / 1000 * *settings.pricePerKilogram;
    return result;
}

} // namespace PrintEstimator
