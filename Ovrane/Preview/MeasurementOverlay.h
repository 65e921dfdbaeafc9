#pragma once

#include "Preview/MeasurementState.h"
#include "SceneGraph/Scene.h"

#include <QString>

#include <memory>

// The measurement drawn into the shown scene: one container under the root holding an orange
// unlit sphere per picked point and the measured segments, all on category 2 so that the
// preview's hit tests never pick them. Main thread.
namespace MeasurementOverlay {

inline const QString overlayName = QStringLiteral("ovraneMeasurementOverlay");
inline constexpr float orange[4] = {1.0f, 0.584f, 0.0f, 1.0f};

// Removes the scene's previous overlay and, for an active state with points, builds the new
// one: markers of radius 0.01 × the scene's radius, then the segments (distance: point 1 to
// point 2 with exactly two points; angle: point 2 to point 1, and point 2 to point 3).
void updateMeasurementOverlay(const MeasurementState& state, const Scene& scene);

// One segment: a two-vertex line, orange, unlit, double-sided, category 2.
std::shared_ptr<SceneNode> makeMeasurementSegment(SceneVector3 from, SceneVector3 to);

} // namespace MeasurementOverlay
