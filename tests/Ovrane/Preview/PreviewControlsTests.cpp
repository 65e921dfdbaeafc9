/*
 * Checks the measuring bar and the clipping bar as widgets of their own, with no scene or pane
 * around them. A bar is given its state through setters and reports a click or a slider move by a
 * signal that carries the whole new state, so the tests push states in, act on the bar and read
 * the last signal's argument. Texts and slider ranges come from static functions and are checked
 * in tables. Numbers are written in the process-wide default locale, which the table of texts sets
 * to French while it runs.
 */
#include "Preview/ClippingPlaneControls.h"
#include "Preview/MeasurementControls.h"

#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The points go in directly rather than one pick at a time, so a table can hold lists at each
// stage, even with coincident points.
MeasurementState state(MeasurementMode mode, std::vector<SceneVector3> points)
{
    return {true, mode, std::move(points)};
}

struct LocaleGuard {
    // A default-constructed QLocale is the current default. Members are initialised before the
    // constructor's body runs, so this holds the old locale by the time setDefault replaces it.
    QLocale previous;
    explicit LocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(previous); }
};

} // namespace

TEST(MeasurementControls, ResultTextsForEachStage)
{
    // Must be a named object: an unnamed temporary would be destroyed at the end of this line and
    // put the old locale back before the first case.
    const LocaleGuard guard(QLocale(QLocale::French, QLocale::France));
    using M = MeasurementMode;
    struct Case {
        MeasurementState state;
        QString text;
    };
    // The points left are 2 for a distance or 3 for an angle, less those picked. An angle's vertex
    // is the second point: (1,0,0), (0,0,0), (1,2,0) gives atan(2/1) = 63.43, shown as 63,4°.
    // Trailing zeros are dropped, and 1/3 is cut to 0,33. Rows 1 and 2 are used again by index
    // below, so new rows go after them.
    const Case cases[] = {
        {state(M::distance, {}), "Cliquez sur le maillage…"},
        {state(M::distance, {{0, 0, 0}}), "Encore 1 point…"},
        {state(M::distance, {{0, 0, 0}, {10, 0, 0}}), "10 mm"},
        {state(M::distance, {{0, 0, 0}, {0, 12.5, 0}}), "12,5 mm"},
        {state(M::distance, {{0, 0, 0}, {0, 0, 1.0 / 3}}), "0,33 mm"},
        {state(M::angle, {{1, 0, 0}}), "Encore 2 points…"},
        {state(M::angle, {{1, 0, 0}, {0, 0, 0}}), "Encore 1 point…"},
        {state(M::angle, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}), "90°"},
        {state(M::angle, {{1, 0, 0}, {0, 0, 0}, {1, 2, 0}}), "63,4°"},
        // Two points of three coincide: no angle, and nothing left to pick.
        {state(M::angle, {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}}), "Encore 0 points…"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeasurementControls::resultText(c.state), c.text) << c.text.toStdString();
    // A complete measure has an announcement; one still short of a point has none.
    EXPECT_EQ(MeasurementControls::announcement(cases[2].state), QStringLiteral("Mesure : 10 mm"));
    EXPECT_FALSE(MeasurementControls::announcement(cases[1].state));
}

TEST(MeasurementControls, ModeSwitchAndClearEmptyThePointsAndAResultIsAnnouncedOnce)
{
    MeasurementControls bar;
    QSignalSpy edited(&bar, &MeasurementControls::stateEdited);
    QSignalSpy announced(&bar, &MeasurementControls::announced);
    bar.setState(state(MeasurementMode::distance, {}));
    EXPECT_FALSE(bar.clearButton()->isEnabled());
    EXPECT_EQ(bar.resultLabel()->objectName(), QStringLiteral("preview.measure.result"));
    bar.setState(state(MeasurementMode::distance, {{0, 0, 0}}));
    EXPECT_TRUE(bar.clearButton()->isEnabled());
    bar.setState(state(MeasurementMode::distance, {{0, 0, 0}, {10, 0, 0}}));
    // The same complete state again: an update that changes nothing must not repeat the
    // announcement.
    bar.setState(state(MeasurementMode::distance, {{0, 0, 0}, {10, 0, 0}}));
    ASSERT_EQ(announced.count(), 1);
    EXPECT_TRUE(announced.at(0).at(0).toString().startsWith(QStringLiteral("Mesure : 10")));

    bar.modeButton(MeasurementMode::angle)->click();
    ASSERT_EQ(edited.count(), 1);
    const auto switched = edited.last().at(0).value<MeasurementState>();
    EXPECT_EQ(switched.mode, MeasurementMode::angle);
    EXPECT_TRUE(switched.points.empty());
    EXPECT_TRUE(switched.isActive);
    // The bar applies its own edit: the prompt is back without a setState from outside.
    EXPECT_EQ(bar.resultLabel()->text(), QStringLiteral("Cliquez sur le maillage…"));

    bar.setState(state(MeasurementMode::angle, {{1, 0, 0}}));
    bar.clearButton()->click();
    EXPECT_TRUE(edited.last().at(0).value<MeasurementState>().points.empty());
    EXPECT_TRUE(edited.last().at(0).value<MeasurementState>().isActive);
    // The mode switch, the single point and the clearing have added no announcement.
    EXPECT_EQ(announced.count(), 1);
}

TEST(ClippingPlaneControls, SliderRangeFollowsTheBoundsAndNeverHoldsNaN)
{
    using C = ClippingPlaneControls;
    const MeshBoundingBox box{{-10, 0, 0}, {30, 20, 5}};
    const MeshBoundingBox flat{{0, 0, 2}, {10, 10, 2}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        ClippingAxis axis;
        std::optional<MeshBoundingBox> bounds;
        std::optional<std::pair<double, double>> range;
    };
    // A range without extent is widened by 0.5 on both sides of its minimum: 2 to 2 gives 1.5 to
    // 2.5, and the reversed 5 to 1 gives 4.5 to 5.5. No box gives 0 to 1, while a NaN or infinite
    // bound on the chosen axis gives no range.
    const Case cases[] = {
        {ClippingAxis::z, std::nullopt, std::pair{0.0, 1.0}},
        {ClippingAxis::x, box, std::pair{-10.0, 30.0}},
        {ClippingAxis::z, box, std::pair{0.0, 5.0}},
        {ClippingAxis::z, flat, std::pair{1.5, 2.5}},
        {ClippingAxis::x, MeshBoundingBox{{5, 0, 0}, {1, 0, 0}}, std::pair{4.5, 5.5}},
        {ClippingAxis::x, MeshBoundingBox{{nan, 0, 0}, {1, 1, 1}}, std::nullopt},
        {ClippingAxis::y, MeshBoundingBox{{0, 0, 0}, {1, inf, 1}}, std::nullopt},
        {ClippingAxis::z, MeshBoundingBox{{nan, 0, 0}, {1, 1, 1}}, std::pair{0.0, 1.0}}, // other axes do not matter
    };
    for (const Case& c : cases) {
        ClippingPlaneOptions options;
        options.axis = c.axis;
        EXPECT_EQ(C::sliderRange(options, c.bounds), c.range);
    }

    ClippingPlaneControls bar;
    EXPECT_FALSE(bar.slider()->isEnabled()); // nothing loaded
    EXPECT_EQ(bar.shownOffset(), 0);
    bar.setBounds(MeshBoundingBox{{nan, nan, nan}, {nan, nan, nan}});
    EXPECT_FALSE(bar.slider()->isEnabled());
    EXPECT_FALSE(std::isnan(bar.shownOffset()));
    bar.setBounds(box);
    EXPECT_TRUE(bar.slider()->isEnabled());
}

TEST(ClippingPlaneControls, EditsOnlyWhatTheUserMoves)
{
    ClippingPlaneControls bar;
    QSignalSpy edited(&bar, &ClippingPlaneControls::optionsEdited);
    bar.setBounds(MeshBoundingBox{{-10, 0, 0}, {30, 20, 5}});
    ClippingPlaneOptions options{true, ClippingAxis::z, 12, false}; // left over from another axis
    bar.setOptions(options);
    // 12 lies beyond the z range of 0 to 5, so the slider shows 5, its last step. The options keep
    // 12 and no edit is sent: showing a state is not a user's change.
    EXPECT_EQ(bar.shownOffset(), 5);
    EXPECT_EQ(bar.slider()->value(), ClippingPlaneControls::sliderSteps);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(bar.options().offset, 12);

    bar.moveSliderTo(2.5);
    ASSERT_EQ(edited.count(), 1);
    const auto moved = edited.last().at(0).value<ClippingPlaneOptions>();
    // A QSlider holds whole steps, so the offset comes back from the nearest one, hence the
    // tolerance.
    EXPECT_NEAR(moved.offset, 2.5, 1e-3);
    EXPECT_TRUE(moved.isEnabled);
    EXPECT_EQ(moved.axis, ClippingAxis::z);

    bar.axisButton(ClippingAxis::x)->click();
    EXPECT_EQ(edited.last().at(0).value<ClippingPlaneOptions>().axis, ClippingAxis::x);
    bar.invertButton()->click();
    EXPECT_TRUE(edited.last().at(0).value<ClippingPlaneOptions>().isInverted);
    EXPECT_TRUE(bar.invertButton()->isChecked());
    EXPECT_EQ(bar.slider()->objectName(), QStringLiteral("preview.clipping.offset"));
}
