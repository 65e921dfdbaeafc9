/*
 * Builds small meshes for the preview tests and compares points coordinate by coordinate. Both
 * builders pair a vertex source with a triangle index list and narrow the coordinates to float, so
 * a value float cannot hold is rounded.
 */
#pragma once

#include "SceneGraph/Scene.h"
#include "SceneGraph/SceneNode.h"

#include <gtest/gtest.h>

#include <memory>

namespace PreviewTestScenes {

// The box [lower, upper] as 12 outward counter-clockwise triangles.
inline std::shared_ptr<SceneGeometry> box(SceneVector3 lower, SceneVector3 upper)
{
    std::vector<std::array<float, 3>> corners;
    // The bits of i choose the upper bound for x, y and z: corner 5 (binary 101) is upper x, lower
    // y, upper z. The index list below depends on this numbering, and swapped bounds on one axis
    // would turn the faces inwards.
    for (int i = 0; i < 8; ++i)
        corners.push_back({float(i & 1 ? upper.x : lower.x), float(i & 2 ? upper.y : lower.y),
                           float(i & 4 ? upper.z : lower.z)});
    return SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, corners),
                               GeometryElement::makeTriangles({0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                                               2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5}));
}

inline std::shared_ptr<SceneGeometry> triangle(SceneVector3 a, SceneVector3 b, SceneVector3 c)
{
    return SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex,
                                                           {{float(a.x), float(a.y), float(a.z)},
                                                            {float(b.x), float(b.y), float(b.z)},
                                                            {float(c.x), float(c.y), float(c.z)}}),
                               GeometryElement::makeTriangles({0, 1, 2}));
}

// The tolerance applies to each axis separately. Failures are reported at these lines, so a
// caller's loop needs SCOPED_TRACE to name its case.
inline void expectNear(SceneVector3 actual, SceneVector3 expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

} // namespace PreviewTestScenes
