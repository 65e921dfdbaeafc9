/*
 * Follows a thumbnail from a model file to PNG bytes by its two routes: the image stored inside a
 * 3MF package, or a rendered snapshot of the model. The fixture observes the snapshot renderer's
 * loads, so the recorded file names tell which route was taken. Bad input on either route has to
 * end in an empty optional.
 */
#include "ServiceFixtures.h"

#include "Services/SceneSnapshotRenderer.h"
#include "Services/SnapshotThumbnails.h"
#include "Services/ThumbnailGenerator.h"

#include <QMutex>

#include <gtest/gtest.h>

using namespace ServiceFixtures;

namespace {

struct ThumbnailTest : ::testing::Test {
    QTemporaryDir dir;
    // Guards the list below, which the observer may fill from another thread than the test's.
    QMutex mutex;
    QStringList loaded; // files the snapshot renderer read

    void SetUp() override
    {
        SceneSnapshotRenderer::setLoadObserverForTesting([this](const QString& path) {
            const QMutexLocker lock(&mutex);
            loaded.append(QFileInfo(path).fileName());
        });
    }
    // The observer captures this fixture, so it has to be removed before the fixture is destroyed.
    void TearDown() override { SceneSnapshotRenderer::setLoadObserverForTesting({}); }

    // Returns a copy made under the lock, so the caller can examine it while loads go on.
    QStringList loadedFiles()
    {
        const QMutexLocker lock(&mutex);
        return loaded;
    }

    static QImage decoded(const std::optional<QByteArray>& png)
    {
        EXPECT_TRUE(png);
        // EXPECT_TRUE records the failure but does not stop, hence the explicit return before the
        // optional is dereferenced.
        if (!png)
            return {};
        EXPECT_TRUE(png->startsWith("\x89PNG"));
        return QImage::fromData(*png, "PNG");
    }
};

} // namespace

TEST_F(ThumbnailTest, ThreeMFPackageImageFirstAndTheModelNeverLoaded)
{
    const QString path = dir.filePath(QStringLiteral("avec image.3mf"));
    // The image is twice the requested 320 in width: both sides are halved, giving 320 × 160 with
    // the proportions kept.
    writeThreeMF(path, box(10, 10, 10), png(QSize(640, 320), Qt::red));
    auto object = objectFor(path);
    DeviceFileAccess files(std::nullopt);

    const QImage image = decoded(wait(SnapshotThumbnails(files).thumbnailData(*object, 320)));
    EXPECT_EQ(image.size(), QSize(320, 160));
    EXPECT_EQ(QColor(image.pixel(100, 100)), QColor(Qt::red));
    // A fractional size reads the package image with the whole-pixel limit below it.
    EXPECT_EQ(decoded(wait(ThumbnailGenerator::makeThumbnail(*object, files, 320.9))).size(), QSize(320, 160));
    // The package also holds a valid box, so a needless load of the model would show up here.
    EXPECT_TRUE(loadedFiles().isEmpty());
}

TEST_F(ThumbnailTest, RenderedSnapshotWithoutAPackageImageOrForOtherFormats)
{
    struct Case {
        const char* file;
        bool threeMF;
    };
    for (const Case& c : {Case{"sans image.3mf", true}, Case{"cube.stl", false}}) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QString::fromUtf8(c.file));
        if (c.threeMF)
            writeThreeMF(path, box(10, 10, 10));
        else
            TestSupport::writeFile(path, binarySTL(box(10, 10, 10)));
        auto object = objectFor(path);
        const QImage image = decoded(wait(ThumbnailGenerator::makeThumbnail(object->bookmarkData(), object->fileFormat(), 320)));
        // A render is a full square with a transparent corner and an opaque centre, unlike the
        // package image, which keeps its own proportions.
        EXPECT_EQ(image.size(), QSize(320, 320));
        EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
        EXPECT_GT(qAlpha(image.pixel(160, 160)), 250);
        // The list grows over both cases, so it is searched for this file rather than compared
        // whole.
        EXPECT_TRUE(loadedFiles().contains(QString::fromUtf8(c.file)));
    }
}

TEST_F(ThumbnailTest, FailuresGiveNothing)
{
    // A file no reader can draw, a file that is gone, an object without a bookmark, a 3MF
    // whose image is no image and whose model is broken: each ends in none, quietly.
    const QString broken = dir.filePath(QStringLiteral("cassé.stl"));
    TestSupport::writeFile(broken, QByteArray("solid nothing\nthis is not an STL"));
    const QString gone = dir.filePath(QStringLiteral("parti.stl"));
    TestSupport::writeFile(gone, binarySTL(box(1, 1, 1)));
    // Made before the removal, so it has a bookmark whose file has since gone.
    auto goneObject = objectFor(gone);
    ASSERT_TRUE(QFile::remove(gone));
    const QString badPackage = dir.filePath(QStringLiteral("mauvais.3mf"));
    TestSupport::writeFile(badPackage, QByteArray("PK not a zip"));

    EXPECT_FALSE(wait(ThumbnailGenerator::makeThumbnail(objectFor(broken)->bookmarkData(), ModelFileFormat::stl, 320)));
    EXPECT_FALSE(wait(ThumbnailGenerator::makeThumbnail(goneObject->bookmarkData(), ModelFileFormat::stl, 320)));
    EXPECT_FALSE(wait(ThumbnailGenerator::makeThumbnail(std::nullopt, ModelFileFormat::threeMF, 320)));
    EXPECT_FALSE(wait(ThumbnailGenerator::makeThumbnail(objectFor(badPackage)->bookmarkData(), ModelFileFormat::threeMF, 320)));
    EXPECT_FALSE(ThumbnailGenerator::encodePNG(QImage()));
}
