#pragma once

#include "Preview/MeasurementMode.h"

#include "SceneGraph/SceneVector3.h"

#include <optional>
#include <vector>

// The measurement the preview and its controls share: whether clicks pick points, which
// measurement, and the points picked so far (world coordinates of the scene, millimetres for
// catalogue models), in picking order. Changing the mode keeps the points: a state with three
// points switched to distance is complete but has no distance until it is reset.
struct MeasurementState {
    bool isActive = false;
    MeasurementMode mode = MeasurementMode::distance;
    std::vector<SceneVector3> points;

    // Coordinates compare as floating-point numbers (a NaN is equal to nothing).
    friend bool operator==(const MeasurementState&, const MeasurementState&) = default;

    // At least the mode's required number of points.
    bool isComplete() const;
    // Appends the point unless the state is already complete.
    void addPoint(SceneVector3 point);
    // Forgets the points; keeps isActive and the mode.
    void reset() { points.clear(); }

    // The length between the two points, in distance mode with exactly two points.
    std::optional<double> distance() const;
    // The angle at the middle point, in degrees in [0, 180], in angle mode with exactly
    // three points; none when an arm has no length.
    std::optional<double> angleDegrees() const;
};
