/*
 * Supplies fallback settings by position, so the initialiser must follow field order.
 */
#include "Printing/PrintSettings.h"

PrintSettings PrintSettings::builtIn()
{
    return {0.4, 0.2, 60, 150, 15, 2, {220, 220, 250}, defaultDensityGCm3, defaultFilamentDiameter, std::nullopt,
            std::nullopt};
}
