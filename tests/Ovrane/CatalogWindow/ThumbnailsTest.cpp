// The thumbnail cache: one decode per change of a record's bytes, off the GUI thread; small
// upright images; nothing kept for unreadable bytes.

#include "CatalogWindowFixture.h"

#include "CatalogWindow/CatalogThumbnails.h"

#include <QBuffer>
#include <QImageWriter>
#include <QSignalSpy>

namespace {

QByteArray encoded(QSize size, const QColor& colour, const char* format = "PNG",
                   QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// A lookup, and the same lookup once the decode it queued has been delivered.
std::optional<QImage> lookUp(CatalogThumbnails& cache, const PersistentIdentifier& id, const std::optional<QByteArray>& data)
{
    if (auto image = cache.cachedThumbnailImage(id, data))
        return image;
    cache.waitForDecodes();
    return cache.cachedThumbnailImage(id, data);
}

PersistentIdentifier identifier(qint64 key)
{
    return *PersistentIdentifier::fromText(QStringLiteral("x-ovrane-record://tests/Object3D/%1").arg(key));
}

} // namespace

TEST(CatalogThumbnails, NoBytesGiveNothingAndLeaveTheCacheAlone)
{
    CatalogThumbnails cache;
    EXPECT_EQ(cache.cachedThumbnailImage(identifier(1), std::nullopt), std::nullopt);
    EXPECT_EQ(cache.queuedCount(), 0);
    EXPECT_EQ(cache.decodeCount(), 0);
}

TEST(CatalogThumbnails, DecodesOncePerChangeOfTheBytesAndNeverOnTheLookup)
{
    CatalogThumbnails cache;
    QSignalSpy decoded(&cache, &CatalogThumbnails::thumbnailDecoded);
    const QByteArray red = encoded({64, 32}, Qt::red);
    // The first lookup only queues the decode: the cell shows its placeholder meanwhile.
    EXPECT_EQ(cache.cachedThumbnailImage(identifier(1), red), std::nullopt);
    cache.waitForDecodes();
    EXPECT_EQ(decoded.count(), 1);
    const std::optional<QImage> first = cache.cachedThumbnailImage(identifier(1), red);
    const std::optional<QImage> second = cache.cachedThumbnailImage(identifier(1), QByteArray(red)); // equal bytes
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->cacheKey(), second->cacheKey());
    EXPECT_EQ(cache.decodeCount(), 1);
    EXPECT_EQ(cache.totalCost(), 4 * 64 * 32);

    const QByteArray blue = encoded({64, 32}, Qt::blue);
    const std::optional<QImage> changed = lookUp(cache, identifier(1), blue);
    ASSERT_TRUE(changed);
    EXPECT_EQ(cache.decodeCount(), 2);
    EXPECT_EQ(changed->pixelColor(10, 10), QColor(Qt::blue));
}

TEST(CatalogThumbnails, LargeImagesComeOutAtMost320AndUpright)
{
    CatalogThumbnails cache;
    const std::optional<QImage> large = lookUp(cache, identifier(2), encoded({1000, 500}, Qt::green));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->size(), QSize(320, 160));
    // A JPEG stored on its side with an orientation tag is turned upright.
    const std::optional<QImage> turned = CatalogThumbnails::decodeThumbnailImage(
        encoded({80, 40}, Qt::gray, "JPEG", QImageIOHandler::TransformationRotate90));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size(), QSize(40, 80));
}

TEST(CatalogThumbnails, UnreadableBytesGiveNothingAtEveryLookupAndLeaveNoEntry)
{
    CatalogThumbnails cache;
    const QByteArray junk("not an image at all");
    for (int lookup = 1; lookup <= 2; ++lookup) {
        EXPECT_EQ(cache.cachedThumbnailImage(identifier(3), junk), std::nullopt);
        cache.waitForDecodes();
        EXPECT_EQ(cache.decodeCount(), lookup);
    }
    EXPECT_FALSE(cache.contains(identifier(3)));
    EXPECT_EQ(CatalogThumbnails::cost(QImage()), 4);
}

TEST(CatalogThumbnails, AQueuedDecodeOfAnItemThatLeftIsDropped)
{
    CatalogThumbnails cache;
    const QByteArray bytes = encoded({16, 16}, Qt::red);
    // More asks than decoding threads: the last ones wait in the queue.
    for (qint64 key = 10; key < 20; ++key)
        cache.cachedThumbnailImage(identifier(key), bytes);
    ASSERT_GT(cache.queuedCount(), 0);
    cache.cancel(identifier(19));
    cache.waitForDecodes();
    EXPECT_FALSE(cache.contains(identifier(19)));
    EXPECT_TRUE(cache.contains(identifier(10)));
    EXPECT_EQ(cache.decodeCount(), 9);
}
