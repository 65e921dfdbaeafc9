#pragma once

#include "Geometry/MeshDimensions.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// A flat copy of what a print estimate and the print checks need of a printer and a filament.
// Built from a printer profile and an optional spool, or as the built-in settings used when
// the user has described no printer; every field can also be given directly, in order.
struct PrintSettings {
    double nozzleDiameter = 0; // millimetres
    double layerHeight = 0;    // millimetres
    double printSpeed = 0;     // millimetres per second
    double travelSpeed = 0;    // millimetres per second
    double infillDensity = 0;  // percent, 0 to 100
    qint64 wallLoops = 0;      // perimeter walls
    MeshDimensions bed;        // printable width, depth and height, millimetres
    double densityGCm3 = 0;
    double filamentDiameter = 0; // millimetres
    std::optional<double> pricePerKilogram; // absent when the spool has no price
    std::optional<QString> priceCurrencyCode; // three-letter code, for display only

    // The filament assumed without a spool.
    static constexpr double defaultDensityGCm3 = 1.24;
    static constexpr double defaultFilamentDiameter = 1.75;

    // What estimates use when no printer profile exists: a 0.4 mm nozzle, 0.2 mm layers,
    // 60 / 150 mm/s, 15 % infill, 2 walls, a 220 × 220 × 250 bed and the default filament.
    static PrintSettings builtIn();

    friend bool operator==(const PrintSettings&, const PrintSettings&) = default;
};
