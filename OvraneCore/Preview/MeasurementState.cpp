/*
 * Collects picked points up to the number the mode requires, then derives a distance or an angle
 * from them on demand, storing no result.
 */
#include "Preview/MeasurementState.h"

#include <algorithm>
#include <cmath>

bool MeasurementState::isComplete() const
{
    return points.size() >= std::size_t(mode.requiredPointCount());
}

void MeasurementState::addPoint(SceneVector3 point)
{
    if (!isComplete())
        points.push_back(point);
}

std::optional<double> MeasurementState::distance() const
{
    if (mode != MeasurementMode::distance || points.size() != 2)
        return std::nullopt;
    return (points[0] - points[1]).length();
}

std::optional<double> MeasurementState::angleDegrees() const
{
    if (mode != MeasurementMode::angle || points.size() != 3)
        return std::nullopt;
    const SceneVector3 u = points[0] - points[1];
    const SceneVector3 v = points[2] - points[1];
    const double h = u.length() * v.length();
    // The negated test also rejects NaN, and an overflowed product is refused before the division.
    if (!(h > 0) || !std::isfinite(h))
        return std::nullopt;
    // Rounding can push the cosine of nearly aligned arms just past ±1, where acos would return
    // NaN.
    const double c = std::clamp(SceneVector3::dot(u, v) / h, -1.0, 1.0);
    return std::acos(c) * 180 / 3.141592653589793;
}
