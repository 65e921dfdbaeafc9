#include "Services/ThumbnailGenerator.h"

#include "Bookmarks/Bookmark.h"
#include "Concurrency/BackgroundTask.h"
#include "Render/PNGEncoding.h"
#include "FileAccess/DeviceFileStore.h"
#include "Services/SceneSnapshotRenderer.h"
#include "Store/Object3D.h"
#include "ThreeMF/ThreeMFPackageDetails.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <cmath>
#include <limits>
#include <memory>

namespace ThumbnailGenerator {

namespace {

using Thumbnail = std::optional<QByteArray>;

// Whole pixels, truncated towards zero; a size no caller passes (not finite, out of range,
// below one pixel) gives none.
std::optional<int> pixels(double size)
{
    if (!std::isfinite(size) || size < 1 || size > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(std::trunc(size));
}

// The package's own image, read on the pool; none when the bookmark does not resolve.
QFuture<Thumbnail> packageThumbnail(const QByteArray& bookmark, int maxPixelSize)
{
    return BackgroundTask::runValue(WorkPools::general(), [bookmark, maxPixelSize] {
        Thumbnail png;
        if (const auto resolved = Bookmark::resolve(bookmark))
            png = ThreeMFPackageDetails::readThreeMFThumbnail(resolved->url.toLocalFile(), maxPixelSize);
        return png;
    });
}

// The snapshot, then its PNG encoding on the pool.
QFuture<Thumbnail> snapshot(const std::optional<QByteArray>& bookmark, int side, const CancellationToken& cancellation)
{
    return SceneSnapshotRenderer::renderSnapshot(bookmark, side, cancellation)
        .then([](std::optional<QImage> image) {
            if (!image)
                return BackgroundTask::ready<Thumbnail>(std::nullopt);
            return BackgroundTask::runValue(WorkPools::general(), [image = std::move(*image)] { return encodePNG(image); });
        })
        .unwrap();
}

} // namespace

std::optional<QByteArray> encodePNG(const QImage& image)
{
    return PNGEncoding::encode(image);
}

QFuture<std::optional<QByteArray>> makeThumbnail(const std::optional<QByteArray>& bookmark, ModelFileFormat format,
                                                 double size, const CancellationToken& cancellation)
{
    const std::optional<int> side = pixels(size);
    if (!side)
        return BackgroundTask::ready<Thumbnail>(std::nullopt);
    if (format != ModelFileFormat::threeMF || !bookmark)
        return snapshot(bookmark, *side, cancellation);
    // Back on the GUI thread before the snapshot is asked for, as the renderer wants.
    return packageThumbnail(*bookmark, *side)
        .then(QCoreApplication::instance(),
              [bookmark, side = *side, cancellation](Thumbnail png) {
                  if (png)
                      return BackgroundTask::ready(std::move(png));
                  return snapshot(bookmark, side, cancellation);
              })
        .unwrap();
}

QFuture<std::optional<QByteArray>> makeThumbnail(const Object3D& object, const DeviceFileStore& files, double size,
                                                 const CancellationToken& cancellation)
{
    return makeThumbnail(files.bookmarkData(object), object.fileFormat(), size, cancellation);
}

} // namespace ThumbnailGenerator
