/*
 * Checks how a scene node stores its transform, converts between coordinate spaces, and behaves as
 * the owner of a tree. Each test builds its own nodes, changes them through the public setters and
 * reads the result back, so no state passes between tests. The later tests put triangles on nodes
 * to see what a clone shares, what a bounding box takes in and whether a very deep tree can be
 * walked and freed.
 */
#include "SceneGraph/Scene.h"
#include "SceneGraph/SceneNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A right triangle at z = 0 with legs of 1 along x and 2 along y. Its box runs from (offset, 0, 0)
// to (offset + 1, 2, 0), which the bounding box checks below rely on.
std::shared_ptr<SceneGeometry> triangle(float offset = 0)
{
    return SceneGeometry::make(
        GeometrySource::makeVectors(GeometrySource::Semantic::vertex, {{offset, 0, 0}, {offset + 1, 0, 0}, {offset, 2, 0}}),
        GeometryElement::makeTriangles({0, 1, 2}));
}

void expectNear(SceneVector3 a, SceneVector3 b, double tolerance = 1e-5)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace

TEST(SceneNode, TransformPartsRoundTrip)
{
    auto node = SceneNode::make();
    const auto rotation = SceneQuaternion::fromAxisAngle({0, 0, 1}, std::numbers::pi / 2);
    node->setTransform(SceneMatrix::fromTranslationRotationScale({1, 2, 3}, rotation, {2, 3, 4}));
    expectNear(node->position(), {1, 2, 3});
    expectNear(node->scale(), {2, 3, 4});
    const auto q = node->orientation();
    // q and -q describe the same rotation, so only the size of z is compared. A quarter turn about
    // z gives sin(45°), about 0.707.
    EXPECT_NEAR(std::abs(q.z), std::sin(std::numbers::pi / 4), 1e-6);

    // A mirrored transform reports a negative x scale and keeps it when rebuilt.
    node->setTransform(SceneMatrix::fromTranslationRotationScale({}, {}, {-1, 1, 1}));
    expectNear(node->scale(), {-1, 1, 1});
}

TEST(SceneNode, ZeroScaleRepairKeepsRotationAndPosition)
{
    auto node = SceneNode::make();
    const auto rotation = SceneQuaternion::fromAxisAngle({1, 0, 0}, 0.5);
    // A zero x scale flattens the x axis to no length, so its direction can't be read back from
    // the matrix. The y and z axes still hold the rotation, and setScale has to restore x from
    // what is left.
    node->setTransform(SceneMatrix::fromTranslationRotationScale({5, 6, 7}, rotation, {0, 1, 1}));
    expectNear(node->scale(), {0, 1, 1});
    node->setScale({1, 1, 1});
    const auto expected = SceneMatrix::fromTranslationRotationScale({5, 6, 7}, rotation, {1, 1, 1});
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(node->transform().values[std::size_t(i)], expected.values[std::size_t(i)], 1e-6) << i;
}

TEST(SceneNode, WorldTransformsAndConversions)
{
    auto root = SceneNode::make();
    auto parent = SceneNode::make();
    auto child = SceneNode::make();
    parent->setPosition({10, 0, 0});
    parent->setScale({2, 2, 2});
    child->setPosition({1, 1, 0});
    root->addChild(parent);
    parent->addChild(child);
    // The parent's scale acts on the child's position before its translation: 10 + 2 · 1 = 12 and
    // 0 + 2 · 1 = 2.
    expectNear(child->worldPosition(), {12, 2, 0});
    expectNear(child->convertPosition({0, 0, 0}, parent.get()), {1, 1, 0});
    // A null target means world coordinates.
    expectNear(parent->convertPosition({1, 0, 0}, nullptr), {12, 0, 0});

    child->setWorldPosition({0, 0, 0});
    // The world position is taken back through the parent: (0 - 10) / 2 = -5.
    expectNear(child->position(), {-5, 0, 0});

    auto camera = SceneNode::make();
    root->addChild(camera);
    camera->setPosition({3, 4, 20});
    camera->lookAt({3, 4, 0});
    expectNear(camera->worldFront(), {0, 0, -1});
    expectNear(camera->worldUp(), {0, 1, 0});
    // The target now lies 10 along +x at the same height, so only the orientation may change.
    camera->lookAt({13, 4, 20});
    expectNear(camera->worldFront(), {1, 0, 0});
    expectNear(camera->worldPosition(), {3, 4, 20});
}

TEST(SceneNode, ChildrenParentsAndCycles)
{
    auto a = SceneNode::make();
    auto b = SceneNode::make();
    auto c = SceneNode::make();
    EXPECT_TRUE(a->addChild(b));
    EXPECT_TRUE(b->addChild(c));
    EXPECT_FALSE(c->addChild(a)); // would make a cycle
    EXPECT_FALSE(b->addChild(b));
    EXPECT_TRUE(a->addChild(c)); // moves c from b to a
    EXPECT_TRUE(b->children().empty());
    EXPECT_EQ(c->parent(), a);
    c->setName(QStringLiteral("marker"));
    EXPECT_EQ(a->childNode(QStringLiteral("marker")), c);
    c->removeFromParent();
    EXPECT_EQ(a->children().size(), 1u);
    EXPECT_EQ(c->parent(), nullptr);
}

TEST(SceneNode, CloneSharesGeometryAndKeepsStructure)
{
    auto root = SceneNode::make();
    root->setName(QStringLiteral("root"));
    auto part = SceneNode::make(triangle());
    part->setPosition({1, 2, 3});
    part->setHidden(true);
    part->setCategoryBitMask(2);
    root->addChild(part);
    root->addChild(SceneNode::make());

    auto copy = root->clone();
    EXPECT_EQ(copy->name(), root->name());
    ASSERT_EQ(copy->children().size(), 2u);
    // Children keep their order in the copy, so index 0 is the copy of part.
    const auto& copiedPart = copy->children()[0];
    EXPECT_NE(copiedPart, part);
    // The same geometry object, not an equal one: changing it through either node shows in both.
    EXPECT_EQ(copiedPart->geometry(), part->geometry());
    EXPECT_EQ(copiedPart->transform(), part->transform());
    EXPECT_TRUE(copiedPart->isHidden());
    EXPECT_EQ(copiedPart->categoryBitMask(), 2u);
    EXPECT_EQ(copiedPart->parent(), copy);
    EXPECT_EQ(copy->parent(), nullptr);

    Scene scene;
    scene.rootNode()->addChild(root);
    Scene other = scene.clone();
    EXPECT_NE(other.rootNode()->children()[0], root);
}

TEST(SceneNode, BoundingBoxInOwnCoordinatesSkipsNonFinitePositions)
{
    auto root = SceneNode::make();
    root->setPosition({100, 100, 100}); // the node's own transform is not applied
    auto a = SceneNode::make(triangle());
    auto b = SceneNode::make(triangle());
    b->setPosition({0, 0, 5});
    root->addChild(a);
    root->addChild(b);
    const float nan = std::nanf("");
    // The first two corners each have one NaN coordinate and are left out whole. The third is
    // finite and lies inside the box of the other triangles, so it changes nothing.
    root->addChild(SceneNode::make(SceneGeometry::make(
        GeometrySource::makeVectors(GeometrySource::Semantic::vertex, {{nan, 0, 0}, {1, nan, 0}, {0.5f, 0.5f, 1}}),
        GeometryElement::makeTriangles({0, 1, 2}))));
    // a spans (0, 0, 0) to (1, 2, 0), and b, moved up by 5, stretches z to 5.
    const SceneBox box = root->boundingBox();
    expectNear(box.min, {0, 0, 0});
    expectNear(box.max, {1, 2, 5});
    EXPECT_EQ(SceneNode::make()->boundingBox(), SceneBox{});
}

TEST(SceneNode, DeepTreesAreWalkedClonedAndFreedWithoutRecursion)
{
    auto top = SceneNode::make();
    auto node = top;
    // A chain this long would be likely to exhaust the call stack if a walk, a clone or a
    // destructor used one call per level.
    for (int i = 0; i < 100000; ++i) {
        auto child = SceneNode::make();
        node->addChild(child);
        node = child;
    }
    node->setGeometry(triangle(3));
    int deepest = 0;
    top->forEachDescendant([&](const SceneNode&, int depth) {
        deepest = std::max(deepest, depth);
        return true;
    });
    EXPECT_EQ(deepest, 100000);
    // Only the deepest node has geometry, from x = 3 to 4, so the box is right only if the walk
    // reaches the end.
    EXPECT_EQ(top->boundingBox().max.x, 4);
    auto copy = top->clone();
    copy.reset();
    // Dropping the handle on the deepest node first leaves top holding the whole chain, so the
    // next line frees all of it at once.
    node.reset();
    top.reset();
}
