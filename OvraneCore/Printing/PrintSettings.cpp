#include "Printing/PrintSettings.h"

#include "Store/FilamentSpool.h"
#include "Store/PrinterProfile.h"

PrintSettings PrintSettings::from(const PrinterProfile& profile, const FilamentSpool* spool)
{
    PrintSettings settings;
    settings.nozzleDiameter = profile.nozzleDiameter();
    settings.layerHeight = profile.layerHeight();
    settings.printSpeed = profile.printSpeed();
    settings.travelSpeed = profile.travelSpeed();
    settings.infillDensity = profile.infillDensity();
    settings.wallLoops = profile.wallLoops();
    settings.bed = profile.bedDimensions();
    if (spool) {
        settings.densityGCm3 = spool->densityGCm3();
        settings.filamentDiameter = spool->filamentDiameter();
        const double price = spool->pricePerKilogram();
        if (price > 0) // false for NaN too
            settings.pricePerKilogram = price;
        settings.priceCurrencyCode = spool->effectiveCurrencyCode();
    } else {
        settings.densityGCm3 = defaultDensityGCm3;
        settings.filamentDiameter = defaultFilamentDiameter;
    }
    return settings;
}

PrintSettings PrintSettings::builtIn()
{
    return {0.4, 0.2, 60, 150, 15, 2, {220, 220, 250}, defaultDensityGCm3, defaultFilamentDiameter, std::nullopt,
            std::nullopt};
}
