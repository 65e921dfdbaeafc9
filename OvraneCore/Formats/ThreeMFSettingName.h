#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

// The common slicer settings that the 3MF details pick out of a package's settings files,
// each with the configuration keys of the slicers that stand for it. The raw value is the
// case name.
class ThreeMFSettingName {
public:
    enum Case : std::uint8_t {
        printer,
        nozzleDiameter,
        layerHeight,
        firstLayerHeight,
        infill,
        filament,
        nozzleTemperature,
        bedTemperature,
        supports,
    };

    constexpr ThreeMFSettingName(Case value) : m_case(value) {}
    constexpr operator Case() const { return m_case; }

    // Exact, case-sensitive match with a raw value.
    static std::optional<ThreeMFSettingName> fromRawValue(const QString& rawValue);
    // The nine cases in declaration order.
    static std::span<const ThreeMFSettingName> allCases();

    QString rawValue() const;
    // The French label, looked up for the current locale.
    QString label() const;
    std::span<const char* const> configurationKeys() const;

private:
    Case m_case;
};

inline std::size_t qHash(ThreeMFSettingName name, std::size_t seed = 0)
{
    return qHash(name.rawValue(), seed);
}
