#pragma once

#include "Services/ThumbnailRendering.h"

class DeviceFileStore;

// The application's thumbnail service: the thumbnail generator over this machine's bookmarks.
class SnapshotThumbnails : public ThumbnailRendering {
public:
    explicit SnapshotThumbnails(const DeviceFileStore& files) : m_files(files) {}

    QFuture<std::optional<QByteArray>> thumbnailData(Object3D& object, double size,
                                                     const CancellationToken& cancellation) override;

private:
    const DeviceFileStore& m_files;
};
