/*
 * Turns each display mode into a fixed text, back again, and into a localised title; the reverse
 * lookup compares with that same text, case included, so "Grid" or an empty string gives nullopt.
 */
#include "Catalog/CatalogDisplayMode.h"

#include "Resources/AppResources.h"

namespace CatalogDisplayModes {

QString rawValue(CatalogDisplayMode mode)
{
    return mode == CatalogDisplayMode::grid ? QStringLiteral("grid") : QStringLiteral("list");
}

std::optional<CatalogDisplayMode> fromRawValue(const QString& rawValue)
{
    for (CatalogDisplayMode mode : allCases) {
        if (CatalogDisplayModes::rawValue(mode) == rawValue)
            return mode;
    }
    return std::nullopt;
}

QString title(CatalogDisplayMode mode)
{
    return mode == CatalogDisplayMode::grid ? AppResources::text("Grille") : AppResources::text("Liste");
}

} // namespace CatalogDisplayModes
