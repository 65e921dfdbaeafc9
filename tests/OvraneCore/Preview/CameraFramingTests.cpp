/*
 * Checks the arithmetic that places a preview camera in front of a box or a scene, and the walks
 * over the node tree that go with it. A box gives a centre and a radius, and the radius sets the
 * distance and both clipping planes. The scene tests build small trees of boxes, then hide, fade,
 * move or flatten nodes and compare the bounds or the repaired copy. Several tests change one
 * scene or camera step by step, so their checks depend on the order they run in.
 */
#include "Preview/CameraFraming.h"

#include "PreviewTestScenes.h"

#include <cmath>
#include <numbers>

using namespace PreviewTestScenes;

TEST(CameraFraming, FramesBoxesOfEverySize)
{
    struct Case {
        const char* name;
        SceneBox box;
        SceneVector3 centre;
        double radius;
    };
    // The radius is half the box's diagonal, but never under 0.01. The 20 mm cube gives √1200 / 2
    // ≈ 17.32, while the tiny model's 0.00087 and the single point's 0 are both raised to 0.01.
    const Case cases[] = {
        {"unit cube", {{0, 0, 0}, {1, 1, 1}}, {0.5, 0.5, 0.5}, std::sqrt(3.0) / 2},
        {"20 mm cube", {{0, 0, 0}, {20, 20, 20}}, {10, 10, 10}, std::sqrt(1200.0) / 2},
        {"flat plate", {{-50, -30, 2}, {50, 30, 2}}, {0, 0, 2}, std::sqrt(100.0 * 100 + 60 * 60) / 2},
        {"tiny model", {{0, 0, 0}, {0.001, 0.001, 0.001}}, {0.0005, 0.0005, 0.0005}, 0.01},
        {"single point", {{3, 3, 3}, {3, 3, 3}}, {3, 3, 3}, 0.01},
        {"huge model", {{-1e6, -1e6, 0}, {1e6, 1e6, 1e5}}, {0, 0, 5e4}, std::sqrt(8e12 + 1e10) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(CameraFraming::radius(c.box), c.radius, c.radius * 1e-12);
        const auto node = CameraFraming::cameraNode(c.box, std::nullopt, 50);
        ASSERT_TRUE(node->camera());
        const SceneCamera& camera = *node->camera();
        EXPECT_EQ(camera.fieldOfView, 50);
        EXPECT_NEAR(camera.zNear, 0.001 * c.radius, c.radius * 1e-12);
        EXPECT_NEAR(camera.zFar, 100 * c.radius, c.radius * 1e-10);
        // Half of the 50 degree field is 25 degrees, and a sphere of this radius just touches the
        // edge of the view at radius / sin 25°. The factor 1.15 leaves a margin. For the 20 mm
        // cube: 17.32 / 0.4226 × 1.15 ≈ 47.13, plus the centre at 10, gives the 57.13 checked
        // below.
        const double distance = c.radius / std::sin(25 * std::numbers::pi / 180) * 1.15;
        // Node transforms are single precision.
        expectNear(node->position(), {c.centre.x, c.centre.y, c.centre.z + distance}, 1e-6 * (std::abs(c.centre.z) + distance));
        expectNear(node->worldFront(), {0, 0, -1});
        expectNear(node->worldUp(), {0, 1, 0});
    }

    // The values the preview sees for a 20 mm cube, and for an empty scene.
    const auto cube = CameraFraming::cameraNode(SceneBox{{0, 0, 0}, {20, 20, 20}}, std::nullopt, 50);
    EXPECT_NEAR(cube->position().z, 57.13, 0.01);
    // With nothing to frame, the radius is the minimum of 0.01 around the origin: 0.01 / 0.4226 ×
    // 1.15 ≈ 0.0272, with planes at 0.00001 and 1.
    const auto empty = CameraFraming::cameraNode(Scene(), std::nullopt, 50);
    EXPECT_NEAR(empty->position().z, 0.0272, 0.0001);
    EXPECT_DOUBLE_EQ(empty->camera()->zNear, 0.00001);
    EXPECT_DOUBLE_EQ(empty->camera()->zFar, 1);

    // A box of no numbers still gives a usable camera at the origin.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // A box of no numbers, or of infinite ones, still gives a usable camera above the origin,
    // looking at it.
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (const SceneBox& box : {SceneBox{{nan, 0, 0}, {1, nan, 1}}, SceneBox{{-inf, 0, 0}, {1, 1, inf}}}) {
        const auto broken = CameraFraming::cameraNode(box, std::nullopt, 50);
        EXPECT_TRUE(std::isfinite(broken->position().z));
        EXPECT_GT(broken->position().z, 0);
        EXPECT_EQ(broken->position().x, 0);
        EXPECT_EQ(broken->position().y, 0);
        expectNear(broken->worldFront(), {0, 0, -1});
        // A far plane of 1 is 100 × 0.01, so the radius fell back to its minimum instead of
        // carrying the bad numbers on.
        EXPECT_DOUBLE_EQ(broken->camera()->zFar, 1);
    }
}

TEST(CameraFraming, ProjectionDirectionFollowsTheViewport)
{
    using Direction = SceneCamera::ProjectionDirection;
    struct Case {
        QSizeF size;
        Direction expected;
    };
    const Case cases[] = {
        {{800, 600}, Direction::vertical},
        {{600, 600}, Direction::vertical},
        {{600, 800}, Direction::horizontal},
        {{0, 600}, Direction::horizontal},   // unusable: left as it was
        {{-600, 800}, Direction::horizontal}, // unusable
    };
    // One camera serves all the cases in order. The unusable sizes must leave the horizontal
    // direction set by the case before them, so moving them up would change what they test. The
    // field of view follows the shorter side, and a square counts as vertical.
    SceneCamera camera;
    for (const Case& c : cases) {
        CameraFraming::updateProjectionDirection(&camera, c.size);
        EXPECT_EQ(camera.projectionDirection, c.expected) << c.size.width() << " × " << c.size.height();
    }
    // A null camera is accepted and ignored; the check is that the call returns.
    CameraFraming::updateProjectionDirection(nullptr, {800, 600});
    const auto node = CameraFraming::cameraNode(SceneBox{{0, 0, 0}, {1, 1, 1}}, QSizeF(600, 800), 50);
    EXPECT_EQ(node->camera()->projectionDirection, Direction::horizontal);
}

TEST(CameraFraming, VisibleBoundsLeaveOutWhatIsNotDrawn)
{
    Scene scene;
    auto& root = scene.rootNode();
    auto part = SceneNode::make(box({0, 0, 0}, {10, 10, 10}));
    part->setPosition({5, 0, 0});
    root->addChild(part);
    auto child = SceneNode::make(box({0, 0, 0}, {1, 1, 1}));
    child->setPosition({100, 0, 0});
    part->addChild(child);

    auto bounds = CameraFraming::visibleBounds(scene);
    ASSERT_TRUE(bounds);
    // The part covers x 5 to 15. Its child is placed relative to it, at 105 to 106, so both moves
    // have to be added.
    EXPECT_EQ(bounds->min.x, 5);
    EXPECT_EQ(bounds->max.x, 106);

    child->setHidden(true); // a hidden child is left out, its parent stays
    EXPECT_EQ(CameraFraming::visibleBounds(scene)->max.x, 15);
    child->setHidden(false);
    child->setOpacity(0);
    EXPECT_EQ(CameraFraming::visibleBounds(scene)->max.x, 15);
    child->setOpacity(1);

    // A hidden or fully transparent node hides its whole subtree.
    auto group = SceneNode::make();
    root->addChild(group);
    // Adding the child here also takes it away from the part: with the group hidden, the bounds
    // end at 15. It loses the part's move of 5 as well, which is why its far side is at 101 and no
    // longer 106.
    group->addChild(child);
    group->setHidden(true);
    EXPECT_EQ(CameraFraming::visibleBounds(scene)->max.x, 15);
    group->setHidden(false);
    group->setOpacity(0);
    EXPECT_EQ(CameraFraming::visibleBounds(scene)->max.x, 15);
    group->setOpacity(0.5);
    EXPECT_EQ(CameraFraming::visibleBounds(scene)->max.x, 101);

    // Rotated and scaled: the eight corners are brought into the root's coordinates.
    group->setTransform(SceneMatrix::fromTranslationRotationScale(
        {}, SceneQuaternion::fromAxisAngle({0, 0, 1}, std::numbers::pi / 2), {2, 2, 2}));
    bounds = CameraFraming::visibleBounds(scene);
    // The quarter turn sends (x, y) to (-y, x) and the scale doubles it. The child's x from 100 to
    // 101 becomes y from 200 to 202, and its y from 0 to 1 becomes x from -2 to 0.
    EXPECT_NEAR(bounds->max.y, 202, 1e-3);
    EXPECT_NEAR(bounds->min.x, -2, 1e-3);

    part->setHidden(true);
    group->setHidden(true);
    EXPECT_FALSE(CameraFraming::visibleBounds(scene)); // nothing visible
    EXPECT_FALSE(CameraFraming::visibleBounds(Scene()));
}

TEST(CameraFraming, ZeroScalesAreRepairedOnACopy)
{
    Scene scene;
    auto flat = SceneNode::make(box({0, 0, 0}, {1, 1, 1}));
    flat->setTransform(SceneMatrix::fromTranslationRotationScale({1, 2, 3}, {}, {2, 0, 2}));
    auto mirrored = SceneNode::make();
    mirrored->setTransform(SceneMatrix::fromTranslationRotationScale({}, {}, {-1, 1, 1}));
    auto deep = SceneNode::make();
    deep->setTransform(SceneMatrix::fromTranslationRotationScale({}, {}, {0, 0, 0}));
    scene.rootNode()->addChild(flat);
    flat->addChild(mirrored);
    mirrored->addChild(deep);

    const Scene repaired = CameraFraming::repairedZeroScales(scene);
    const auto& copy = repaired.rootNode()->children().at(0);
    EXPECT_NE(copy, flat);
    EXPECT_EQ(copy->geometry(), flat->geometry()); // geometry is shared, not copied
    // One zero axis resets the whole scale: (2, 0, 2) becomes (1, 1, 1), not (2, 1, 2). The
    // position is kept. A negative scale is a valid mirror and stays, and the zero scale two
    // levels below it is still found.
    expectNear(copy->scale(), {1, 1, 1});
    expectNear(copy->position(), {1, 2, 3});
    expectNear(copy->children().at(0)->scale(), {-1, 1, 1});
    expectNear(copy->children().at(0)->children().at(0)->scale(), {1, 1, 1});

    // The scene a view may be drawing is untouched.
    expectNear(flat->scale(), {2, 0, 2});
    expectNear(deep->scale(), {0, 0, 0});
}

TEST(CameraFraming, RadiusOfASceneUsesTheRootBox)
{
    Scene scene;
    auto part = SceneNode::make(box({0, 0, 0}, {20, 20, 20}));
    part->setHidden(true); // the root box takes every geometry, drawn or not
    scene.rootNode()->addChild(part);
    // visibleBounds would find nothing in this scene, yet the radius is still that of the 20 mm
    // cube.
    EXPECT_NEAR(CameraFraming::radius(scene), std::sqrt(1200.0) / 2, 1e-9);
    EXPECT_EQ(CameraFraming::radius(Scene()), 0.01);
}

// A chain of 100,000 nodes, a box at its end: the framing walks hold no frame per level.
TEST(CameraFraming, TreesFarDeeperThanTheStack)
{
    Scene scene;
    auto node = scene.rootNode();
    for (int i = 0; i < 100'000; ++i) {
        auto child = SceneNode::make();
        // 100,000 steps of 0.001 put the last node at about z 100. The steps are single precision
        // and their errors add up, hence the wide tolerance on the bounds.
        child->setPosition({0, 0, 0.001f});
        node->addChild(child);
        node = child;
    }
    node->setGeometry(box({0, 0, 0}, {1, 1, 1}));
    // The zero scale is on the deepest node, so the repair has to copy the whole chain to reach
    // it.
    node->setScale({0, 1, 1});
    const auto bounds = CameraFraming::visibleBounds(scene);
    ASSERT_TRUE(bounds);
    EXPECT_NEAR(bounds->min.z, 100, 0.1);
    const Scene repaired = CameraFraming::repairedZeroScales(scene);
    // Goes down the copy in a loop, as recursion in the test itself could run out of stack.
    const SceneNode* last = repaired.rootNode().get();
    int depth = 0;
    while (!last->children().empty()) {
        last = last->children().front().get();
        ++depth;
    }
    EXPECT_EQ(depth, 100'000);
    expectNear(last->scale(), {1, 1, 1});
}
