/*
 * Gives each measurement mode its raw name, localised title and symbol, and finds a mode from its
 * raw name by comparing it with rawValue() of each listed case.
 */
#include "Preview/MeasurementMode.h"

#include "Resources/CoreResources.h"

#include <array>

std::optional<MeasurementMode> MeasurementMode::fromRawValue(const QString& rawValue)
{
    for (const MeasurementMode mode : allCases())
        if (mode.rawValue() == rawValue)
            return mode;
    return std::nullopt;
}

std::span<const MeasurementMode> MeasurementMode::allCases()
{
    static constexpr std::array<MeasurementMode, 2> cases{distance, angle};
    return cases;
}

QString MeasurementMode::rawValue() const
{
    // These two-way choices treat whatever is not distance as angle, so a further case must be
    // added here explicitly.
    return m_case == distance ? QStringLiteral("distance") : QStringLiteral("angle");
}

QString MeasurementMode::title() const
{
    return m_case == distance ? CoreResources::text("Distance") : CoreResources::text("Angle");
}

QString MeasurementMode::systemImage() const
{
    return m_case == distance ? QStringLiteral("ruler") : QStringLiteral("angle");
}
