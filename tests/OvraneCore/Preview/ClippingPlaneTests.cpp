/*
 * Pins down the three clipping axes, the plane that an axis, an offset and an inversion flag
 * produce, and how that plane reaches the renderer. A plane holds a, b, c, d and keeps the points
 * where ax + by + cz + d is at least 0. Options that are switched off give no active plane and a
 * disabled frame clipping.
 */
#include "Preview/ClippingPlaneRenderer.h"

#include "PreviewTestScenes.h"

using namespace PreviewTestScenes;

TEST(ClippingAxis, RawValuesTitlesAndOrder)
{
    ASSERT_EQ(ClippingAxis::allCases().size(), 3u);
    EXPECT_EQ(ClippingAxis::allCases()[0], ClippingAxis::x);
    EXPECT_EQ(ClippingAxis::allCases()[2], ClippingAxis::z);
    EXPECT_EQ(ClippingAxis::fromRawValue("y"), ClippingAxis(ClippingAxis::y));
    EXPECT_FALSE(ClippingAxis::fromRawValue("Y"));
    EXPECT_FALSE(ClippingAxis::fromRawValue(""));
    EXPECT_EQ(ClippingAxis(ClippingAxis::x).title(), "X (largeur)");
    EXPECT_EQ(ClippingAxis(ClippingAxis::y).title(), "Y (profondeur)");
    EXPECT_EQ(ClippingAxis(ClippingAxis::z).title(), "Z (hauteur)");
    EXPECT_EQ(ClippingAxis(ClippingAxis::z).id(), "z");
}

TEST(ClippingPlaneOptions, PlaneOnEachAxis)
{
    struct Case {
        ClippingAxis axis;
        bool inverted;
        ScenePlane plane;
    };
    const Case cases[] = {
        {ClippingAxis::x, false, {1, 0, 0, -5}}, {ClippingAxis::x, true, {-1, 0, 0, 5}},
        {ClippingAxis::y, false, {0, 1, 0, -5}}, {ClippingAxis::y, true, {0, -1, 0, 5}},
        {ClippingAxis::z, false, {0, 0, 1, -5}}, {ClippingAxis::z, true, {0, 0, -1, 5}},
    };
    for (const Case& c : cases) {
        const ClippingPlaneOptions options{true, c.axis, 5, c.inverted};
        // Inverting negates all four coefficients, so the boundary stays put and the kept side
        // flips: {0, 0, 1, -5} keeps z ≥ 5, {0, 0, -1, 5} keeps z ≤ 5.
        EXPECT_EQ(options.plane(), c.plane) << c.axis.rawValue().toStdString() << c.inverted;
        // At the offset a point stays; a little past it on the removed side it goes.
        SceneVector3 at, past;
        // component() indexes these pointers, so one loop body serves all three axes.
        double* a[3] = {&at.x, &at.y, &at.z};
        double* p[3] = {&past.x, &past.y, &past.z};
        *a[c.axis.component()] = 5;
        *p[c.axis.component()] = c.inverted ? 5.1 : 4.9;
        EXPECT_TRUE(options.plane().keeps(at));
        // At 4.9 the plane gives 4.9 - 5 = -0.1; inverted, 5.1 gives -5.1 + 5 = -0.1.
        EXPECT_FALSE(options.plane().keeps(past));
    }
    // The extra parentheses stop the macro from splitting its argument at the commas of the braced
    // list.
    EXPECT_FALSE((ClippingPlaneOptions{false, ClippingAxis::z, 5, false}.activePlane()));
    EXPECT_NE((ClippingPlaneOptions{true, ClippingAxis::z, 5, false}), (ClippingPlaneOptions{true, ClippingAxis::z, 5.5, false}));
}

TEST(ClippingPlaneRenderer, TheFrameIsCutOnlyWhileTheOptionsAreOn)
{
    const ClippingPlaneOptions on{true, ClippingAxis::y, 2, true};
    const SceneRenderer::Clipping cut = ClippingPlaneRenderer::frameClipping(on);
    EXPECT_TRUE(cut.isEnabled);
    EXPECT_EQ(cut.plane, on.plane());
    EXPECT_EQ(cut.backFaceColor, ClippingPlaneRenderer::backFaceRed);
    ClippingPlaneOptions off = on;
    off.isEnabled = false;
    EXPECT_FALSE(ClippingPlaneRenderer::frameClipping(off).isEnabled);
}
