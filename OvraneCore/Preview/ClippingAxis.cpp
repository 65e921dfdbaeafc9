/*
 * Converts an axis to and from its one-letter raw value and gives its localised title. Parsing
 * compares the text with rawValue() of each entry in allCases(), so reading and writing share a
 * single set of letters.
 */
#include "Preview/ClippingAxis.h"

#include "Resources/CoreResources.h"

std::optional<ClippingAxis> ClippingAxis::fromRawValue(const QString& rawValue)
{
    for (const ClippingAxis axis : allCases())
        if (axis.rawValue() == rawValue)
            return axis;
    return std::nullopt;
}

std::span<const ClippingAxis> ClippingAxis::allCases()
{
    // Static storage keeps the returned span valid after the call.
    static constexpr std::array<ClippingAxis, 3> cases{x, y, z};
    return cases;
}

QString ClippingAxis::rawValue() const
{
    switch (m_case) {
    case x: return QStringLiteral("x");
    case y: return QStringLiteral("y");
    case z: return QStringLiteral("z");
    }
    return {};
}

QString ClippingAxis::title() const
{
    switch (m_case) {
    case x: return CoreResources::text("X (largeur)");
    case y: return CoreResources::text("Y (profondeur)");
    case z: return CoreResources::text("Z (hauteur)");
    }
    return {};
}
