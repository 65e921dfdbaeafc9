#include "SceneGraph/SceneHitTest.h"
#include "SceneGraph/SceneNode.h"
#include "SceneGraph/TriangleBVH.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// The cube [0, 1]³ with outward counter-clockwise faces.
std::shared_ptr<SceneGeometry> cube()
{
    std::vector<std::array<float, 3>> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back({float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
    return SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, corners),
                               GeometryElement::makeTriangles({0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                                               2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5}));
}

// One square [0, 1]² at z = 0 facing +z.
std::shared_ptr<SceneGeometry> square()
{
    return SceneGeometry::make(
        GeometrySource::makeVectors(GeometrySource::Semantic::vertex, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
        GeometryElement::makeTriangles({0, 1, 2, 0, 2, 3}));
}

SceneRay downFrom(double x, double y, double z = 10)
{
    return SceneRay{{x, y, z}, {0, 0, -1}};
}

template <class Index>
GeometryElement elementOf(const std::vector<std::uint32_t>& indices)
{
    std::vector<Index> narrow(indices.begin(), indices.end());
    const auto count = std::int64_t(narrow.size() / 3);
    return GeometryElement::make(GeometryElement::PrimitiveType::triangles, GeometryBuffer::adopt(std::move(narrow)),
                                 count, int(sizeof(Index)));
}

} // namespace

TEST(TriangleBVH, AgreesWithTestingEveryTriangle)
{
    // A soup of random triangles in three elements of 1-, 2- and 4-byte indices, positions as
    // doubles with a stride, plus triangles that must never be hit: an index past the
    // positions and a corner that is not a number.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-10, 10), offset(-0.8, 0.8);
    std::vector<double> interleaved; // x, y, z, padding
    std::vector<SceneVector3> centres;
    const int vertexCount = 3000;
    for (int i = 0; i < vertexCount / 3; ++i) {
        const double cx = coordinate(random), cy = coordinate(random), cz = coordinate(random);
        SceneVector3 centroid;
        for (int k = 0; k < 3; ++k) {
            const SceneVector3 p{cx + offset(random), cy + offset(random), cz + offset(random)};
            interleaved.insert(interleaved.end(), {p.x, p.y, p.z, 0});
            centroid = centroid + p * (1.0 / 3);
        }
        centres.push_back(centroid);
    }
    interleaved[4 * 5 + 1] = std::numeric_limits<double>::quiet_NaN(); // vertex 5
    auto source = GeometrySource::make(GeometrySource::Semantic::vertex, GeometryBuffer::adopt(std::move(interleaved)),
                                       vertexCount, 3, true, 8, 0, 32);
    std::vector<std::uint32_t> small, medium, large;
    for (std::uint32_t v = 0; v + 2 < 60; v += 3)
        small.insert(small.end(), {v, v + 1, v + 2});
    for (std::uint32_t v = 60; v + 2 < 150; v += 3)
        medium.insert(medium.end(), {v, v + 2, v + 1});
    for (std::uint32_t v = 150; v + 2 < std::uint32_t(vertexCount); v += 3)
        large.insert(large.end(), {v, v + 1, v + 2});
    large.insert(large.end(), {0, 1, 9999});
    std::vector<GeometryElement> elements{elementOf<std::uint8_t>(small), elementOf<std::uint16_t>(medium),
                                          elementOf<std::uint32_t>(large)};
    SceneGeometry geometry({source}, std::move(elements));

    const TriangleBVH& bvh = geometry.triangleBVH();
    EXPECT_EQ(bvh.triangleCount(), 999); // 1001 readable, less the one with a NaN corner and the one past the positions
    EXPECT_EQ(&bvh, &geometry.triangleBVH()); // built once

    const bool cullsSecond[] = {false, true, false};
    int hits = 0;
    for (int i = 0; i < 1500; ++i) {
        // Rays aimed near a triangle, so that most hit something (often several things).
        const SceneVector3 origin{coordinate(random), coordinate(random), coordinate(random)};
        const SceneVector3 target = centres[std::size_t(i) % centres.size()] + SceneVector3{offset(random), offset(random), offset(random)} * 0.1;
        TriangleBVH::Ray ray{origin, (target - origin) * (i % 5 + 1), 0, 1e9};
        if (i % 3 == 0)
            ray.tMax = 0.15; // a segment
        const TriangleBVH::Culling culling{i % 2 ? std::span<const bool>(cullsSecond) : std::span<const bool>(), i % 4 == 1};
        const auto expected = TriangleBVH::closestHitTestingEveryTriangle(geometry, ray, culling);
        const auto actual = bvh.closestHit(geometry, ray, culling);
        ASSERT_EQ(expected.has_value(), actual.has_value()) << i;
        if (!expected)
            continue;
        ++hits;
        EXPECT_EQ(expected->t, actual->t) << i;
        EXPECT_EQ(expected->elementIndex, actual->elementIndex) << i;
        EXPECT_EQ(expected->faceIndex, actual->faceIndex) << i;
    }
    EXPECT_GT(hits, 500);
}

TEST(TriangleBVH, EmptyAndFlatGeometries)
{
    // No vertex source, and a line element: nothing to hit.
    SceneGeometry lines({}, {GeometryElement::makeLines({0, 1})});
    EXPECT_EQ(lines.triangleBVH().triangleCount(), 0);
    EXPECT_FALSE(lines.triangleBVH().closestHit(lines, {{0, 0, 1}, {0, 0, -1}, 0, 10}));

    // Many coincident triangles (no centre to split on) and a plate of zero thickness.
    std::vector<std::uint32_t> indices;
    for (int i = 0; i < 100; ++i)
        indices.insert(indices.end(), {0, 1, 2});
    const auto stacked = SceneGeometry::make(
        GeometrySource::makeVectors(GeometrySource::Semantic::vertex, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
        GeometryElement::makeTriangles(std::move(indices)));
    const auto hit = stacked->triangleBVH().closestHit(*stacked, {{0.2, 0.2, 1}, {0, 0, -1}, 0, 10});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->faceIndex, 0); // the lowest of equal hits
    EXPECT_DOUBLE_EQ(hit->t, 1);

    // Extreme coordinates: a spread of one denormal step, and corners near the largest float,
    // whose sums overflow. Building must not trip over them, and hits still agree.
    for (const float big : {1e-45f, 3e38f}) {
        std::vector<std::array<float, 3>> corners;
        std::vector<std::uint32_t> triangles;
        for (std::uint32_t i = 0; i < 40; ++i) {
            corners.push_back({0, 0, 0});
            corners.push_back({big, 0, float(i)});
            corners.push_back({big, big, 0});
            triangles.insert(triangles.end(), {3 * i, 3 * i + 1, 3 * i + 2});
        }
        const auto extreme = SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, corners),
                                                 GeometryElement::makeTriangles(std::move(triangles)));
        EXPECT_EQ(extreme->triangleBVH().triangleCount(), 40);
        const TriangleBVH::Ray ray{{0.75 * big, 0.25 * big, -1}, {0, 0, 1}, 0, 1e300};
        const auto expected = TriangleBVH::closestHitTestingEveryTriangle(*extreme, ray, {});
        const auto actual = extreme->triangleBVH().closestHit(*extreme, ray);
        ASSERT_EQ(expected.has_value(), actual.has_value());
        if (expected) {
            EXPECT_EQ(expected->faceIndex, actual->faceIndex);
        }
    }
}

TEST(SceneHitTest, NearestNodeInWorldCoordinates)
{
    auto root = SceneNode::make();
    auto near = SceneNode::make(cube());
    auto far = SceneNode::make(cube());
    near->setTransform(SceneMatrix::fromTranslationRotationScale({0, 0, 2}, {}, {2, 2, 0.5})); // z from 2 to 2.5
    root->addChild(far);
    root->addChild(near);

    const auto hit = SceneHitTest::closestHit(*root, downFrom(0.5, 0.5));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->node, near);
    EXPECT_NEAR(hit->worldCoordinates.z, 2.5, 1e-6);
    EXPECT_EQ(hit->geometryIndex, 0);
    EXPECT_TRUE(hit->faceIndex == 2 || hit->faceIndex == 3); // the top face

    // Hidden nodes and their subtrees, and nodes outside the category, are never hit.
    near->setHidden(true);
    auto hidden = SceneHitTest::closestHit(*root, downFrom(0.5, 0.5));
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->node, far);
    EXPECT_NEAR(hidden->worldCoordinates.z, 1, 1e-9);

    auto group = SceneNode::make();
    root->addChild(group);
    group->addChild(near);
    near->setHidden(false);
    group->setHidden(true);
    EXPECT_EQ(SceneHitTest::closestHit(*root, downFrom(0.5, 0.5))->node, far);
    group->setHidden(false);
    near->setCategoryBitMask(2);
    SceneHitTestOptions modelOnly;
    modelOnly.categoryBitMask = 1;
    EXPECT_EQ(SceneHitTest::closestHit(*root, downFrom(0.5, 0.5), modelOnly)->node, far);
    EXPECT_EQ(SceneHitTest::closestHit(*root, downFrom(0.5, 0.5))->node, near);

    // A ray that ends before the model, or passes beside it.
    EXPECT_FALSE(SceneHitTest::closestHit(*root, SceneRay{{0.5, 0.5, 10}, {0, 0, -1}, 0, 5}));
    EXPECT_FALSE(SceneHitTest::closestHit(*root, downFrom(5, 5)));
}

TEST(SceneHitTest, ClippingPlaneSkipsTheCutAwayPart)
{
    auto root = SceneNode::make();
    auto node = SceneNode::make(cube());
    node->geometry()->materials().front()->isDoubleSided = true; // as the clip makes it
    root->addChild(node);

    struct Case {
        ScenePlane plane;
        SceneRay ray;
        std::optional<double> z; // where the hit lies, none for no hit
    };
    const Case cases[] = {
        {{0, 0, -1, 0.5}, downFrom(0.3, 0.4), 0.0},          // keep z ≤ 0.5: the top is gone, the inside of the bottom shows
        {{0, 0, 1, -0.5}, downFrom(0.3, 0.4), 1.0},          // keep z ≥ 0.5: the top is still there
        {{0, 0, 1, -2}, downFrom(0.3, 0.4), std::nullopt},   // the whole cube is cut away
        {{1, 0, 0, -0.5}, downFrom(0.3, 0.4), std::nullopt}, // the ray runs in the removed half
        {{1, 0, 0, -0.5}, downFrom(0.7, 0.4), 1.0},
    };
    for (const Case& c : cases) {
        SceneHitTestOptions options;
        options.clippingPlane = c.plane;
        const auto hit = SceneHitTest::closestHit(*root, c.ray, options);
        ASSERT_EQ(hit.has_value(), c.z.has_value()) << c.plane.a << c.plane.c << c.plane.d;
        if (hit) {
            EXPECT_NEAR(hit->worldCoordinates.z, *c.z, 1e-9);
        }
    }
}

TEST(SceneHitTest, BackFacesOfSingleSidedMaterials)
{
    auto root = SceneNode::make();
    auto node = SceneNode::make(square());
    root->addChild(node);
    const SceneRay fromBelow{{0.5, 0.25, -3}, {0, 0, 1}};
    EXPECT_TRUE(SceneHitTest::closestHit(*root, downFrom(0.5, 0.25)));
    EXPECT_FALSE(SceneHitTest::closestHit(*root, fromBelow)); // not drawn from behind

    // A mirroring transform turns the winding around.
    node->setTransform(SceneMatrix::fromTranslationRotationScale({}, {}, {1, 1, -1}));
    node->setTransform(SceneMatrix::fromTranslationRotationScale({}, {}, {-1, 1, 1}));
    EXPECT_FALSE(SceneHitTest::closestHit(*root, SceneRay{{-0.5, 0.25, 3}, {0, 0, -1}}));
    EXPECT_TRUE(SceneHitTest::closestHit(*root, SceneRay{{-0.5, 0.25, -3}, {0, 0, 1}}));

    node->setTransform({});
    node->geometry()->materials().front()->isDoubleSided = true;
    EXPECT_TRUE(SceneHitTest::closestHit(*root, fromBelow));
    SceneHitTestOptions noCulling;
    noCulling.cullsBackFaces = false;
    node->geometry()->materials().front()->isDoubleSided = false;
    EXPECT_TRUE(SceneHitTest::closestHit(*root, fromBelow, noCulling));
}

TEST(SceneRay, ThroughAViewport)
{
    auto camera = SceneNode::make();
    auto lens = std::make_shared<SceneCamera>();
    lens->fieldOfView = 90;
    lens->zNear = 0.5;
    lens->zFar = 50;
    camera->setCamera(lens);
    camera->setPosition({1, 2, 10});
    camera->lookAt({1, 2, 0});

    const auto centre = SceneRay::through(*camera, {800, 400}, {400, 200});
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->origin.z, 10, 1e-6);
    EXPECT_NEAR(centre->direction.x, 0, 1e-6);
    EXPECT_NEAR(centre->direction.z, -1, 1e-6);
    EXPECT_EQ(centre->tMin, 0.5);
    EXPECT_EQ(centre->tMax, 50);

    // A vertical field of 90° spans the height: the top edge is 45° up, the right edge is
    // twice as far out in a viewport twice as wide.
    const auto topRight = SceneRay::through(*camera, {800, 400}, {800, 0});
    ASSERT_TRUE(topRight);
    EXPECT_NEAR(topRight->direction.y, 1, 1e-6);
    EXPECT_NEAR(topRight->direction.x, 2, 1e-6);
    lens->projectionDirection = SceneCamera::ProjectionDirection::horizontal;
    const auto horizontal = SceneRay::through(*camera, {800, 400}, {800, 0});
    EXPECT_NEAR(horizontal->direction.x, 1, 1e-6);
    EXPECT_NEAR(horizontal->direction.y, 0.5, 1e-6);

    EXPECT_FALSE(SceneRay::through(*camera, {0, 400}, {0, 0}));
    EXPECT_FALSE(SceneRay::through(*SceneNode::make(), {800, 400}, {0, 0}));

    // The ray lands where the view says: the centre of the view hits the model below it.
    auto root = SceneNode::make();
    auto model = SceneNode::make(cube());
    model->setPosition({0.5, 1.5, -0.5});
    root->addChild(model);
    root->addChild(camera);
    const auto hit = SceneHitTest::closestHit(*root, *SceneRay::through(*camera, {800, 400}, {400, 200}));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->worldCoordinates.x, 1, 1e-6);
    EXPECT_NEAR(hit->worldCoordinates.y, 2, 1e-6);
    EXPECT_NEAR(hit->worldCoordinates.z, 0.5, 1e-6);
}

TEST(SceneRay, ClippedByAPlane)
{
    const SceneRay ray{{0, 0, 10}, {0, 0, -1}, 1, 100};
    struct Case {
        ScenePlane plane;
        std::optional<std::pair<double, double>> range;
    };
    const Case cases[] = {
        {{0, 0, 1, -5}, std::pair{1.0, 5.0}},    // keep z ≥ 5
        {{0, 0, -1, 5}, std::pair{5.0, 100.0}},  // keep z ≤ 5
        {{1, 0, 0, 0}, std::pair{1.0, 100.0}},   // parallel, on the kept side
        {{1, 0, 0, -1}, std::nullopt},           // parallel, cut away
        {{0, 0, 1, -20}, std::nullopt},          // everything kept lies behind the origin
    };
    for (const Case& c : cases) {
        const auto clipped = ray.clipped(c.plane);
        ASSERT_EQ(clipped.has_value(), c.range.has_value());
        if (clipped) {
            EXPECT_DOUBLE_EQ(clipped->tMin, c.range->first);
            EXPECT_DOUBLE_EQ(clipped->tMax, c.range->second);
        }
    }
}
