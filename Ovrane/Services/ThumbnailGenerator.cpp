#include "Services/ThumbnailGenerator.h"

#include "Bookmarks/Bookmark.h"
#include "Concurrency/WorkPools.h"
#include "FileAccess/DeviceFileStore.h"
#include "Services/SceneSnapshotRenderer.h"
#include "Store/Object3D.h"
#include "ThreeMF/ThreeMFPackageDetails.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPromise>
#include <QThreadPool>

#include <cmath>
#include <limits>
#include <memory>

namespace ThumbnailGenerator {

namespace {

using Promise = QPromise<std::optional<QByteArray>>;

void finish(Promise& promise, std::optional<QByteArray> png)
{
    promise.addResult(std::move(png));
    promise.finish();
}

// Whole pixels, truncated towards zero; a size no caller passes (not finite, out of range,
// below one pixel) gives none.
std::optional<int> pixels(double size)
{
    if (!std::isfinite(size) || size < 1 || size > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(std::trunc(size));
}

// The package's own image, read on the pool; none when the bookmark does not resolve.
QFuture<std::optional<QByteArray>> packageThumbnail(const QByteArray& bookmark, int maxPixelSize)
{
    auto promise = std::make_shared<Promise>();
    promise->start();
    auto future = promise->future();
    WorkPools::general().start([promise, bookmark, maxPixelSize] {
        std::optional<QByteArray> png;
        if (const auto resolved = Bookmark::resolve(bookmark))
            png = ThreeMFPackageDetails::readThreeMFThumbnail(resolved->url.toLocalFile(), maxPixelSize);
        finish(*promise, std::move(png));
    });
    return future;
}

// The snapshot, then its PNG encoding on the pool.
void snapshot(const std::shared_ptr<Promise>& promise, const std::optional<QByteArray>& bookmark, int side)
{
    SceneSnapshotRenderer::renderSnapshot(bookmark, side).then([promise](std::optional<QImage> image) {
        if (!image)
            return finish(*promise, std::nullopt);
        WorkPools::general().start([promise, image = std::move(*image)] { finish(*promise, encodePNG(image)); });
    });
}

} // namespace

std::optional<QByteArray> encodePNG(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

QFuture<std::optional<QByteArray>> makeThumbnail(const std::optional<QByteArray>& bookmark, ModelFileFormat format,
                                                 double size)
{
    auto promise = std::make_shared<Promise>();
    promise->start();
    auto future = promise->future();
    const std::optional<int> side = pixels(size);
    if (!side) {
        finish(*promise, std::nullopt);
        return future;
    }
    if (format != ModelFileFormat::threeMF || !bookmark) {
        snapshot(promise, bookmark, *side);
        return future;
    }
    // Back on the GUI thread before the snapshot is asked for, as the renderer wants.
    packageThumbnail(*bookmark, *side).then(QCoreApplication::instance(), [promise, bookmark, side](std::optional<QByteArray> png) {
        if (png)
            return finish(*promise, std::move(png));
        snapshot(promise, bookmark, *side);
    });
    return future;
}

QFuture<std::optional<QByteArray>> makeThumbnail(const Object3D& object, const DeviceFileStore& files, double size)
{
    return makeThumbnail(files.bookmarkData(object), object.fileFormat(), size);
}

} // namespace ThumbnailGenerator
