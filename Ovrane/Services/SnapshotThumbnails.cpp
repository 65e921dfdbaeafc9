#include "Services/SnapshotThumbnails.h"

#include "Services/ThumbnailGenerator.h"

QFuture<std::optional<QByteArray>> SnapshotThumbnails::thumbnailData(Object3D& object, double size)
{
    return ThumbnailGenerator::makeThumbnail(object, m_files, size);
}
