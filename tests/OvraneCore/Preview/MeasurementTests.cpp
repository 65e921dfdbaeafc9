/*
 * Checks the state behind a measurement: a mode that asks for two or three points, the points
 * gathered so far, and the distance or angle worked out from them. Results are optional, so a
 * measurement that cannot be made is absent rather than zero. Mode and points change
 * independently, which lets the state hold more points than its mode asks for.
 */
#include "Preview/MeasurementState.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(MeasurementMode, RawValuesTitlesAndCounts)
{
    ASSERT_EQ(MeasurementMode::allCases().size(), 2u);
    EXPECT_EQ(MeasurementMode::allCases()[0], MeasurementMode::distance);
    EXPECT_EQ(MeasurementMode::fromRawValue("angle"), MeasurementMode(MeasurementMode::angle));
    EXPECT_FALSE(MeasurementMode::fromRawValue("Angle"));
    const MeasurementMode distance = MeasurementMode::distance, angle = MeasurementMode::angle;
    EXPECT_EQ(distance.title(), "Distance");
    EXPECT_EQ(angle.title(), "Angle");
    EXPECT_EQ(distance.systemImage(), "ruler");
    EXPECT_EQ(angle.systemImage(), "angle");
    EXPECT_EQ(distance.requiredPointCount(), 2);
    EXPECT_EQ(angle.requiredPointCount(), 3);
}

TEST(MeasurementState, DistancesAndAngles)
{
    struct Case {
        const char* name;
        MeasurementMode mode;
        // For an angle the middle point is the vertex: {1, 0, 0}, {0, 0, 0}, {0, 1, 0} has
        // perpendicular arms at the origin and gives 90, where the first point as vertex would
        // give 45.
        std::vector<SceneVector3> points;
        // Complete means enough points, not that a result exists: an arm of no length is complete
        // and still has no angle.
        bool complete;
        std::optional<double> distance;
        std::optional<double> angle;
    };
    const Case cases[] = {
        {"3-4-5", MeasurementMode::distance, {{0, 0, 0}, {3, 4, 0}}, true, 5.0, std::nullopt},
        {"one point", MeasurementMode::distance, {{0, 0, 0}}, false, std::nullopt, std::nullopt},
        {"coincident points", MeasurementMode::distance, {{1, 2, 3}, {1, 2, 3}}, true, 0.0, std::nullopt},
        {"right angle", MeasurementMode::angle, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, true, std::nullopt, 90.0},
        {"straight", MeasurementMode::angle, {{1, 0, 0}, {0, 0, 0}, {-1, 0, 0}}, true, std::nullopt, 180.0},
        {"folded", MeasurementMode::angle, {{1, 0, 0}, {0, 0, 0}, {2, 0, 0}}, true, std::nullopt, 0.0},
        {"arm of no length", MeasurementMode::angle, {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}, true, std::nullopt, std::nullopt},
        {"two points of three", MeasurementMode::angle, {{1, 0, 0}, {0, 0, 0}}, false, std::nullopt, std::nullopt},
        {"three points in distance mode", MeasurementMode::distance, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, true, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeasurementState state{true, c.mode, c.points};
        EXPECT_EQ(state.isComplete(), c.complete);
        // Presence is compared first, so a missing result fails here and the guarded line below
        // never reads an empty optional.
        EXPECT_EQ(state.distance().has_value(), c.distance.has_value());
        if (c.distance && state.distance()) {
            EXPECT_DOUBLE_EQ(*state.distance(), *c.distance);
        }
        EXPECT_EQ(state.angleDegrees().has_value(), c.angle.has_value());
        if (c.angle && state.angleDegrees()) {
            // An absolute tolerance leaves room around the expected 0 of the folded case, where a
            // comparison by units in the last place would leave almost none.
            EXPECT_NEAR(*state.angleDegrees(), *c.angle, 1e-12);
        }
    }
}

TEST(MeasurementState, PointsStopAtTheModesCount)
{
    MeasurementState state{true, MeasurementMode::distance, {}};
    state.addPoint({0, 0, 0});
    state.addPoint({3, 4, 0});
    state.addPoint({9, 9, 9}); // ignored: already complete
    EXPECT_EQ(state.points.size(), 2u);
    // √(3² + 4²) = 5; an empty optional would not equal 5.0, so this also proves that a distance
    // exists.
    EXPECT_EQ(state.distance(), 5.0);

    // A new mode keeps the points until a reset.
    state.mode = MeasurementMode::angle;
    EXPECT_FALSE(state.isComplete());
    // The limit follows the current mode, so the state that refused a third point above now takes
    // one.
    state.addPoint({3, 0, 0});
    EXPECT_TRUE(state.isComplete());
    state.mode = MeasurementMode::distance;
    EXPECT_TRUE(state.isComplete());
    // Three points satisfy the count of two, but a distance is given only for exactly two points.
    EXPECT_FALSE(state.distance());
    // A reset clears the points and leaves the mode and the active flag alone.
    state.reset();
    EXPECT_TRUE(state.points.empty());
    EXPECT_TRUE(state.isActive);
    EXPECT_EQ(state.mode, MeasurementMode::distance);

    // Equality takes every field.
    const MeasurementState a{true, MeasurementMode::distance, {{1, 2, 3}}};
    MeasurementState b = a;
    EXPECT_EQ(a, b);
    b.isActive = false;
    EXPECT_NE(a, b);
    // Restoring b first makes the changed coordinate the only difference.
    b = a;
    b.points[0].z = 3.5;
    EXPECT_NE(a, b);
}
