#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

// What the preview measures between picked points: a distance (two points) or the angle at
// the middle one of three. The raw value is the case's name.
class MeasurementMode {
public:
    enum Case : std::uint8_t { distance, angle };

    constexpr MeasurementMode(Case value) : m_case(value) {}
    constexpr operator Case() const { return m_case; }

    // Exact, case-sensitive: "angle" gives angle, "Angle" nothing.
    static std::optional<MeasurementMode> fromRawValue(const QString& rawValue);
    // distance, angle: the order of the mode picker.
    static std::span<const MeasurementMode> allCases();

    QString rawValue() const;
    QString id() const { return rawValue(); }
    // "Distance" or "Angle", for the current locale.
    QString title() const;
    // The symbol name: "ruler" or "angle".
    QString systemImage() const;
    // How many points complete a measurement: 2 or 3.
    int requiredPointCount() const { return m_case == distance ? 2 : 3; }

private:
    Case m_case;
};
