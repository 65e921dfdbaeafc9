#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

// The axis to which the preview's clipping plane is perpendicular. The raw value is the
// axis's lower-case letter.
class ClippingAxis {
public:
    enum Case : std::uint8_t { x, y, z };

    constexpr ClippingAxis(Case value) : m_case(value) {}
    constexpr operator Case() const { return m_case; }

    // Exact, case-sensitive: "y" gives y, "Y" nothing.
    static std::optional<ClippingAxis> fromRawValue(const QString& rawValue);
    // x, y, z: the order of the axis picker.
    static std::span<const ClippingAxis> allCases();

    QString rawValue() const;
    QString id() const { return rawValue(); }
    // "X (largeur)", "Y (profondeur)", "Z (hauteur)", for the current locale.
    QString title() const;
    // The component of a point along this axis: 0, 1 or 2.
    int component() const { return int(m_case); }

private:
    Case m_case;
};
