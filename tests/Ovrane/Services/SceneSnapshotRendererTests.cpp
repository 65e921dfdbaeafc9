#include "../Preview/PreviewFixtures.h"

#include "Bookmarks/Bookmark.h"
#include "Concurrency/CancellationToken.h"
#include "Services/SceneSnapshotRenderer.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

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
