#include "../Preview/PreviewFixtures.h"

#include "Bookmarks/Bookmark.h"
#include "Concurrency/CancellationToken.h"
#include "Preview/CameraFraming.h"
#include "Render/OffscreenRenderer.h"
#include "Services/SceneSnapshotRenderer.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

struct SnapshotTest : ::testing::Test {
    QTemporaryDir dir;

    QByteArray bookmarkOf(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        TestSupport::writeFile(path, bytes);
        auto bookmark = Bookmark::create(QUrl::fromLocalFile(path));
        EXPECT_TRUE(bookmark.hasValue());
        return bookmark ? *bookmark : QByteArray();
    }

    static std::optional<QImage> wait(QFuture<std::optional<QImage>> future)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 20000));
        return future.result();
    }

    void TearDown() override { SceneSnapshotRenderer::setLoadObserverForTesting({}); }
};

int covered(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 128;
    return n;
}

// A torus of 2 × around × across triangles, turned 50° about x so that its outline has curves,
// a hole and the torus's own edge over itself; corners repeated per triangle, as STL gives.
Scene tiltedTorus(int around, int across)
{
    const double tilt = 50 * std::numbers::pi / 180;
    std::vector<float> xyz;
    xyz.reserve(std::size_t(around) * std::size_t(across) * 18);
    auto corner = [&](int i, int j) {
        const double u = 2 * std::numbers::pi * (i % around) / around, v = 2 * std::numbers::pi * (j % across) / across;
        const double ring = 30 + 10 * std::cos(v);
        const double x = ring * std::cos(u), y = ring * std::sin(u), z = 10 * std::sin(v);
        xyz.insert(xyz.end(), {float(x), float(y * std::cos(tilt) - z * std::sin(tilt)), float(y * std::sin(tilt) + z * std::cos(tilt))});
    };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < across; ++j) {
            corner(i, j), corner(i + 1, j), corner(i + 1, j + 1);
            corner(i, j), corner(i + 1, j + 1), corner(i, j + 1);
        }
    Scene scene;
    scene.rootNode()->addChild(SceneNode::make(SceneGeometry::make(
        GeometrySource::makeVectors(GeometrySource::Semantic::vertex, std::move(xyz)),
        GeometryElement::makeSequentialTriangles(2 * std::int64_t(around) * across))));
    return scene;
}

// The scene drawn as it is, framed as a snapshot frames it.
QImage drawnAsItIs(Scene scene, int size)
{
    auto camera = CameraFraming::cameraNode(scene, std::nullopt, SceneSnapshotRenderer::fieldOfView);
    scene.rootNode()->addChild(camera);
    OffscreenRenderer::Request request{std::move(scene), camera, size, size, 4, {0, 0, 0, 0}};
    request.supersamples = true;
    auto reply = OffscreenRenderer::shared().render(std::move(request)).get();
    return reply ? *reply : QImage();
}

} // namespace

TEST_F(SnapshotTest, ThumbnailAndClassificationSizesOfAFramedModel)
{
    const QByteArray cube = bookmarkOf("cube.stl", PreviewFixtures::cubeSTL());
    const auto thumbnail = wait(SceneSnapshotRenderer::renderSnapshot(cube, SceneSnapshotRenderer::thumbnailSize));
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), QSize(320, 320));
    EXPECT_EQ(qAlpha(thumbnail->pixel(2, 2)), 0); // no background
    EXPECT_GT(qAlpha(thumbnail->pixel(160, 160)), 250);
    // Framed: the 10 mm cube seen from above fills a good part of the square, centred.
    const int seen = covered(*thumbnail);
    EXPECT_GT(seen, 320 * 320 / 8);
    const auto large = wait(SceneSnapshotRenderer::renderSnapshot(cube, SceneSnapshotRenderer::classificationSize));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->size(), QSize(512, 512));
}

TEST_F(SnapshotTest, NoBookmarkOrAnUnreadableFileGivesNoImage)
{
    const auto none = SceneSnapshotRenderer::renderSnapshot(std::nullopt, 320);
    EXPECT_TRUE(none.isFinished()); // at once: nothing was queued
    EXPECT_FALSE(none.result());
    EXPECT_FALSE(wait(SceneSnapshotRenderer::renderSnapshot(bookmarkOf("bad.stl", "solid nothing\n"), 320)));
    EXPECT_FALSE(wait(SceneSnapshotRenderer::renderSnapshot(QByteArray("not a bookmark"), 320)));
}

TEST_F(SnapshotTest, RequestsRunOneAfterAnotherInOrderAndACancelledOneReadsNothing)
{
    const QByteArray first = bookmarkOf("a.stl", PreviewFixtures::cubeSTL(10));
    const QByteArray second = bookmarkOf("b.stl", PreviewFixtures::cubeSTL(20));
    const QByteArray third = bookmarkOf("c.stl", PreviewFixtures::cubeSTL(30));
    QMutex mutex;
    QStringList loads;
    std::vector<bool> earlierFinished;
    QFuture<std::optional<QImage>> a;
    SceneSnapshotRenderer::setLoadObserverForTesting([&](const QString& path) {
        const QMutexLocker lock(&mutex);
        loads << QFileInfo(path).fileName();
        if (loads.size() == 2)
            earlierFinished.push_back(a.isFinished()); // b starts only once a's image exists
    });
    CancellationSource cancelled;
    a = SceneSnapshotRenderer::renderSnapshot(first, 64);
    const auto b = SceneSnapshotRenderer::renderSnapshot(second, 64);
    const auto c = SceneSnapshotRenderer::renderSnapshot(third, 64, cancelled.token());
    cancelled.cancel();
    const auto d = SceneSnapshotRenderer::renderSnapshot(first, 64);
    EXPECT_TRUE(wait(a));
    EXPECT_TRUE(wait(b));
    EXPECT_FALSE(wait(c));
    EXPECT_TRUE(wait(d)); // the chain goes on after a cancelled request
    const QMutexLocker lock(&mutex);
    EXPECT_EQ(loads, QStringList({"a.stl", "b.stl", "a.stl"}));
    EXPECT_EQ(earlierFinished, std::vector<bool>{true});
}

TEST_F(SnapshotTest, ZeroScaleIsRepairedBeforeFramingAndAnEmptySceneIsTransparent)
{
    Scene scene;
    auto geometry = SceneGeometry::make(
        GeometrySource::makeVectors(GeometrySource::Semantic::vertex, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}),
        GeometryElement::makeTriangles({0, 1, 2, 0, 2, 3}));
    auto node = SceneNode::make(geometry);
    node->setScale({0, 1, 1});
    scene.rootNode()->addChild(node);
    const auto image = SceneSnapshotRenderer::renderScene(std::move(scene), 64);
    ASSERT_TRUE(image);
    EXPECT_GT(covered(*image), 64 * 64 / 8);
    const auto empty = SceneSnapshotRenderer::renderScene(Scene(), 64);
    ASSERT_TRUE(empty);
    EXPECT_EQ(covered(*empty), 0);
}

TEST_F(SnapshotTest, TheCancellationOfASnapshotReachesTheRenderer)
{
    Scene scene;
    scene.rootNode()->addChild(SceneNode::make(SceneGeometry::make(
        GeometrySource::makeVectors(GeometrySource::Semantic::vertex, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}}),
        GeometryElement::makeTriangles({0, 1, 2}))));
    const auto cancelledBefore = OffscreenRenderer::shared().statistics().cancelledRequests;
    CancellationSource source;
    source.cancel();
    EXPECT_FALSE(SceneSnapshotRenderer::renderScene(scene.clone(), 64, source.token()));
    EXPECT_EQ(OffscreenRenderer::shared().statistics().cancelledRequests, cancelledBefore + 1);
    EXPECT_TRUE(SceneSnapshotRenderer::renderScene(std::move(scene), 64));
}

// A model with more triangles than its image has samples is drawn through far fewer, and the
// image is the full mesh's: the same outline to the pixel, nowhere off by more than one pixel,
// and the same shading.
TEST_F(SnapshotTest, AModelFinerThanItsImageIsDrawnLighterWithTheSameOutline)
{
    // A quarter of the thumbnail's side, so that the model stays small: 320,000 triangles for
    // 25,600 samples, as a model of five million triangles is in a thumbnail.
    const int size = SceneSnapshotRenderer::thumbnailSize / 4;
    const int around = 800, across = 200;
    const QImage full = drawnAsItIs(tiltedTorus(around, across), size).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(full.isNull());
    ASSERT_EQ(OffscreenRenderer::shared().statistics().frame.triangles, 2 * around * across);
    const auto lighter = SceneSnapshotRenderer::renderScene(tiltedTorus(around, across), size);
    ASSERT_TRUE(lighter);
    EXPECT_LT(OffscreenRenderer::shared().statistics().frame.triangles, 2 * around * across / 3); // a third
    const QImage image = lighter->convertToFormat(QImage::Format_ARGB32);

    auto inside = [](const QImage& i, int x, int y) {
        return x >= 0 && y >= 0 && x < i.width() && y < i.height() && qAlpha(i.pixel(x, y)) > 128;
    };
    // Within one pixel of the other image's outline: some pixel around it is on each side.
    auto nearOutline = [&](const QImage& i, int x, int y) {
        bool in = false, out = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                (inside(i, x + dx, y + dy) ? in : out) = true;
        return in && out;
    };
    int outline = 0, differing = 0, farOff = 0, bothCovered = 0;
    double shadingDifference = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            outline += inside(full, x, y) && nearOutline(full, x, y);
            if (inside(full, x, y) != inside(image, x, y)) {
                ++differing;
                farOff += !nearOutline(full, x, y);
            } else if (inside(full, x, y) && !nearOutline(full, x, y)) {
                ++bothCovered;
                const QRgb a = full.pixel(x, y), b = image.pixel(x, y);
                shadingDifference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        }
    EXPECT_GT(outline, 150); // a real outline, hole and tilted edge included
    EXPECT_EQ(farOff, 0);
    EXPECT_LE(differing, outline / 50) << outline;
    ASSERT_GT(bothCovered, 500);
    EXPECT_LT(shadingDifference / (3 * bothCovered), 1.0); // out of 255, on average
}
