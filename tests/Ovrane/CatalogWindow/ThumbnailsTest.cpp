// The thumbnail cache: one decode per change of a record's bytes, off the GUI thread; small
// upright images; nothing kept for unreadable bytes.

#include "CatalogWindowFixture.h"

#include "CatalogWindow/CatalogThumbnails.h"
#include "Services/ThumbnailRendering.h"

#include <QBuffer>
#include <QImageWriter>
#include <QScrollBar>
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

// Thumbnail renders that end when the test says so; like the renderer, one whose token was
// cancelled ends without an image.
class HeldRenders : public ThumbnailRendering {
public:
    QFuture<std::optional<QByteArray>> thumbnailData(Object3D& object, double, const CancellationToken& token) override
    {
        auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
        promise->start();
        pending.push_back({object.name(), promise, token});
        asked.append(object.name());
        return promise->future();
    }
    // Ends every render asked so far: with the bytes, or none for a cancelled one.
    void finishAll(const QByteArray& png)
    {
        for (auto& render : std::exchange(pending, {})) {
            render.promise->addResult(render.token.isCancelled() ? std::nullopt : std::optional<QByteArray>(png));
            render.promise->finish();
        }
    }
    QStringList cancelled() const
    {
        QStringList names;
        for (const auto& render : pending)
            if (render.token.isCancelled())
                names.append(render.name);
        return names;
    }

    struct Render {
        QString name;
        std::shared_ptr<QPromise<std::optional<QByteArray>>> promise;
        CancellationToken token;
    };
    std::vector<Render> pending;
    QStringList asked;
};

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

namespace {

// A grid of 200 objects without thumbnails over renders the test holds.
struct HeldGridFixture : GridFixture {
    HeldRenders renders;

    HeldGridFixture()
    {
        state = std::make_unique<LibraryViewModel>(
            context(), *insights, LibraryViewModel::Services{&searchIndex, &renders, &deviceFiles, &undoManager, &defaults});
        for (int index = 1; index <= 200; ++index)
            add(QStringLiteral("Objet %1").arg(index, 3, 10, QLatin1Char('0')));
        saveAndReload();
        showGrid(QSize(700, 400));
        grid->updateVisibleItems();
    }
    QScrollBar* bar() const { return grid->itemsView()->verticalScrollBar(); }
};

} // namespace

TEST(CatalogThumbnails, TheQueueFollowsTheVisibleRows)
{
    HeldGridFixture f;
    const int onScreen = int(f.grid->visibleRows().size());
    ASSERT_GT(onScreen, ThumbnailQueue::maximumRunning);
    // A few renders at a time, in display order; the other rows wait in the queue.
    EXPECT_EQ(f.renders.asked, (QStringList{"Objet 001", "Objet 002"}));
    EXPECT_EQ(f.grid->thumbnailQueue().queuedCount(), onScreen - 2);

    // Scrolled to the end: the queued rows are dropped, the running renders cancelled (the
    // token the renderer gets), and the rows now shown come next.
    f.bar()->setValue(f.bar()->maximum());
    f.grid->updateVisibleItems();
    EXPECT_EQ(f.renders.cancelled(), (QStringList{"Objet 001", "Objet 002"}));
    EXPECT_EQ(f.renders.asked.size(), 4);
    EXPECT_EQ(f.renders.asked.last(), f.visible(f.grid->visibleRows().at(1))->name());
    EXPECT_EQ(f.grid->thumbnailQueue().queuedCount(), int(f.grid->visibleRows().size()) - 2);
    // Rendered as they come, without a row of the top ever asked again.
    EXPECT_TRUE(waitUntil([&] {
        f.renders.finishAll(encoded({8, 8}, Qt::red));
        return f.grid->thumbnailQueue().queuedCount() == 0 && f.grid->thumbnailQueue().runningCount() == 0;
    }));
    EXPECT_EQ(f.renders.asked.filter(QStringLiteral("Objet 00")).size(), 2);
    EXPECT_TRUE(f.visible(199)->thumbnailData().has_value());
    EXPECT_FALSE(f.visible(0)->thumbnailData().has_value());

    // The window going stops what runs.
    f.bar()->setValue(0);
    f.grid->updateVisibleItems();
    ASSERT_FALSE(f.renders.pending.empty());
    f.grid.reset();
    EXPECT_EQ(f.renders.cancelled().size(), int(f.renders.pending.size()));
}

TEST(CatalogThumbnails, ARowThatLeavesAndComesBackWhileItsRenderRunsGetsItsThumbnail)
{
    HeldGridFixture f;
    auto& renders = f.renders;
    Object3D* first = f.visible(0);
    ASSERT_TRUE(renders.asked.contains(first->name()));

    // The first row scrolls away and comes back while its render still runs.
    f.bar()->setValue(f.bar()->maximum());
    f.grid->updateVisibleItems();
    f.bar()->setValue(0);
    f.grid->updateVisibleItems();

    const QByteArray green = encoded({64, 64}, Qt::green);
    EXPECT_TRUE(waitUntil([&] {
        renders.finishAll(green);
        return first->thumbnailData().has_value();
    }));
    // The cell draws it, not its placeholder.
    const QPoint centre = f.rect(0).center();
    EXPECT_TRUE(waitUntil([&] { return near(f.pixel(f.grab(), centre), Qt::green); }));
}
