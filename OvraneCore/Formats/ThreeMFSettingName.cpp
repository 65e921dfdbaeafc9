/*
 * Keeps the raw value, label and configuration keys of each slicer setting in one constant table
 * and answers the class's queries from it. The enum value is the row index, so the enum, `rows`
 * and `cases` must list the settings in the same order. ThreeMFDetails walks `cases` and compares
 * the keys with those of a package's entries.
 */
#include "Formats/ThreeMFSettingName.h"

#include "Resources/CoreResources.h"

#include <array>
#include <iterator>

namespace {

struct Row {
    const char* rawValue;
    const char* label;
    // Views one of the key arrays below and takes its length from the array, so a key can be added
    // there without touching the table.
    std::span<const char* const> keys;
};

// Keys must be written in lower case: ThreeMFDetails lower-cases an entry's key before an exact
// comparison, so a capital here would never match.
constexpr const char* printerKeys[] = {"printer_model", "printer_settings_id", "printer_variant"};
constexpr const char* nozzleDiameterKeys[] = {"nozzle_diameter"};
constexpr const char* layerHeightKeys[] = {"layer_height"};
constexpr const char* firstLayerHeightKeys[] = {"first_layer_height", "initial_layer_print_height"};
constexpr const char* infillKeys[] = {"fill_density", "sparse_infill_density"};
constexpr const char* filamentKeys[] = {"filament_type", "filament_settings_id"};
constexpr const char* nozzleTemperatureKeys[] = {"temperature", "nozzle_temperature"};
constexpr const char* bedTemperatureKeys[] = {"bed_temperature", "hot_plate_temp"};
constexpr const char* supportsKeys[] = {"support_material", "enable_support"};

// A row in the wrong place would give a setting another one's label and keys.
const Row rows[] = {
    {"printer", OVRANE_TEXT("Imprimante"), printerKeys},
    {"nozzleDiameter", OVRANE_TEXT("Diamètre de buse"), nozzleDiameterKeys},
    {"layerHeight", OVRANE_TEXT("Hauteur de couche"), layerHeightKeys},
    {"firstLayerHeight", OVRANE_TEXT("Première couche"), firstLayerHeightKeys},
    {"infill", OVRANE_TEXT("Remplissage"), infillKeys},
    {"filament", OVRANE_TEXT("Filament"), filamentKeys},
    {"nozzleTemperature", OVRANE_TEXT("Température de buse"), nozzleTemperatureKeys},
    {"bedTemperature", OVRANE_TEXT("Température du plateau"), bedTemperatureKeys},
    {"supports", OVRANE_TEXT("Supports"), supportsKeys},
};

// This order is also the order of the recognised settings, and it decides which name may claim an
// entry first.
constexpr std::array<ThreeMFSettingName, 9> cases = {
    ThreeMFSettingName::printer,         ThreeMFSettingName::nozzleDiameter,    ThreeMFSettingName::layerHeight,
    ThreeMFSettingName::firstLayerHeight, ThreeMFSettingName::infill,           ThreeMFSettingName::filament,
    ThreeMFSettingName::nozzleTemperature, ThreeMFSettingName::bedTemperature, ThreeMFSettingName::supports,
};
// Compares the lengths only; the matching order has to be kept by hand.
static_assert(std::size(rows) == cases.size());

} // namespace

std::optional<ThreeMFSettingName> ThreeMFSettingName::fromRawValue(const QString& rawValue)
{
    // `name` converts to its enum value and so picks its own row.
    for (const ThreeMFSettingName name : cases)
        if (rawValue == QLatin1String(rows[name].rawValue))
            return name;
    return std::nullopt;
}

std::span<const ThreeMFSettingName> ThreeMFSettingName::allCases()
{
    // The array has static storage, so the span stays valid for the whole run.
    return cases;
}

QString ThreeMFSettingName::rawValue() const
{
    // The index is not checked; it relies on m_case being one of the nine enumerators.
    return QLatin1String(rows[m_case].rawValue);
}

QString ThreeMFSettingName::label() const
{
    // Looked up again at each call, so no translated text is held here.
    return CoreResources::text(rows[m_case].label);
}

std::span<const char* const> ThreeMFSettingName::configurationKeys() const
{
    return rows[m_case].keys;
}
