#include "Preview/MeshPicking.h"

#include "PreviewTestScenes.h"

using namespace PreviewTestScenes;

TEST(MeshPicking, SnapsToTheNearestCornerOrEdgePoint)
{
    auto node = SceneNode::make(triangle({0, 0, 0}, {10, 0, 0}, {0, 10, 0}));
    struct Case {
        const char* name;
        SceneVector3 hit;
        SceneVector3 snapped;
    };
    // A point of an edge is never farther than the edge's corners, so a corner wins only
    // where both its edges end at it: a hit on the corner, or just past it.
    const Case cases[] = {
        {"near edge p0–p1", {4, 0.5, 0}, {4, 0, 0}},
        {"near edge p1–p2", {5, 4, 0}, {5.5, 4.5, 0}},
        {"near edge p2–p0", {0.5, 7, 0}, {0, 7, 0}},
        {"inside, nearest to the long edge", {3, 3, 0}, {5, 5, 0}},
        {"just past corner p1", {10.2, -0.1, 0}, {10, 0, 0}},
        {"on corner p2", {0, 10, 0}, {0, 10, 0}},
        {"below corner p0", {-0.3, -0.4, 0}, {0, 0, 0}},
        {"edges p0–p1 and p2–p0 equally near: the first wins", {2.5, 2.5, 0}, {2.5, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto point = MeshPicking::snappedPoint({node, 0, 0, c.hit});
        ASSERT_TRUE(point);
        expectNear(*point, c.snapped, 1e-12);
    }

    // A degenerate edge p0–p1 offers p0; the others still work.
    auto degenerate = SceneNode::make(triangle({1, 1, 0}, {1, 1, 0}, {1, 5, 0}));
    expectNear(*MeshPicking::snappedPoint({degenerate, 0, 0, {2, 1.2, 0}}), {1, 1.2, 0});
    expectNear(*MeshPicking::snappedPoint({degenerate, 0, 0, {2, 0, 0}}), {1, 1, 0});
}

TEST(MeshPicking, WorksInWorldCoordinates)
{
    auto root = SceneNode::make();
    auto node = SceneNode::make(triangle({0, 0, 0}, {10, 0, 0}, {0, 10, 0}));
    node->setTransform(SceneMatrix::fromTranslationRotationScale({100, 0, 0}, {}, {2, 2, 2}));
    root->addChild(node);
    expectNear(*MeshPicking::snappedPoint({node, 0, 0, {108, 1, 0}}), {108, 0, 0});
}

TEST(MeshPicking, UnreadableHitsGiveNoPoint)
{
    auto node = SceneNode::make(triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    EXPECT_FALSE(MeshPicking::snappedPoint({SceneNode::make(), 0, 0, {}}));
    EXPECT_FALSE(MeshPicking::snappedPoint({nullptr, 0, 0, {}}));
    EXPECT_FALSE(MeshPicking::snappedPoint({node, 1, 0, {}}));
    EXPECT_FALSE(MeshPicking::snappedPoint({node, 0, 1, {}}));
    EXPECT_FALSE(MeshPicking::snappedPoint({node, 0, -1, {}}));
    EXPECT_FALSE(MeshPicking::snappedPoint({node, -1, 0, {}}));
    auto outOfRange = SceneNode::make(SceneGeometry::make(
        GeometrySource::makeVectors(GeometrySource::Semantic::vertex, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
        GeometryElement::makeTriangles({0, 1, 3})));
    EXPECT_FALSE(MeshPicking::snappedPoint({outOfRange, 0, 0, {}}));
}

TEST(MeshPicking, NeverSnapsOntoTheCutAwayPart)
{
    auto node = SceneNode::make(triangle({0, 0, 0}, {10, 0, 0}, {0, 10, 0}));
    // Keep x ≤ 3: corner p1 and most of edge p0–p1 are gone.
    const ScenePlane keepLeft{-1, 0, 0, 3};
    const SceneHitTestResult hit{node, 0, 0, {2.9, 0.4, 0}};
    expectNear(*MeshPicking::snappedPoint(hit), {2.9, 0, 0});
    expectNear(*MeshPicking::snappedPoint(hit, keepLeft), {2.9, 0, 0});
    const SceneHitTestResult nearGone{node, 0, 0, {2.95, 6, 0}};
    expectNear(*MeshPicking::snappedPoint(nearGone), {3.475, 6.525, 0}); // on edge p1–p2, cut away
    const auto kept = MeshPicking::snappedPoint(nearGone, keepLeft);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(keepLeft.keeps(*kept));
    expectNear(*kept, {3, 7, 0}); // where edge p1–p2 meets the plane
}

TEST(MeshPicking, AClickOnAClippedModelPicksWhatIsDrawn)
{
    Scene scene;
    auto model = SceneNode::make(box({0, 0, 0}, {10, 10, 10}));
    scene.rootNode()->addChild(model);
    auto overlay = SceneNode::make(box({-100, -100, 20}, {100, 100, 21}));
    overlay->setCategoryBitMask(2); // markers and boxes are never picked
    scene.rootNode()->addChild(overlay);
    const SceneRay click{{3, 4, 50}, {0, 0, -1}};

    ClippingPlaneOptions clipping;
    const auto whole = MeshPicking::pick(scene, click, clipping);
    ASSERT_TRUE(whole);
    EXPECT_DOUBLE_EQ(whole->z, 10); // the top

    // Cut at z = 5 keeping the lower half: the click passes where the top was and lands on
    // the inside of the bottom, drawn red through the cut.
    clipping = {true, ClippingAxis::z, 5, true};
    const auto clipped = MeshPicking::pick(scene, click, clipping);
    ASSERT_TRUE(clipped);
    EXPECT_DOUBLE_EQ(clipped->z, 0);

    // Keeping the upper half, the top is still there.
    clipping.isInverted = false;
    EXPECT_DOUBLE_EQ(MeshPicking::pick(scene, click, clipping)->z, 10);

    EXPECT_FALSE(MeshPicking::pick(scene, SceneRay{{30, 4, 50}, {0, 0, -1}}, clipping));
}
