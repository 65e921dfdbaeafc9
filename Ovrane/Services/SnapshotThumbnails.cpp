/*
 * Passes each request to the thumbnail generator with the borrowed file store, which must outlive
 * this object.
 */
#include "Services/SnapshotThumbnails.h"

#include "Services/ThumbnailGenerator.h"

QFuture<std::optional<QByteArray>> SnapshotThumbnails::thumbnailData(Object3D& object, double size,
                                                                     const CancellationToken& cancellation)
{
    return ThumbnailGenerator::makeThumbnail(object, m_files, size, cancellation);
}
