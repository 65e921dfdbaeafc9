#pragma once

#include "Concurrency/CancellationToken.h"

#include <QByteArray>
#include <QFuture>

#include <optional>

class Object3D;

// Makes an object's thumbnail image: PNG bytes, or none when the file cannot be drawn (or the
// work was cancelled: the token reaches the renderer). Asked on the main thread; the answer
// comes back later.
class ThumbnailRendering {
public:
    virtual ~ThumbnailRendering() = default;

    // `size` is the side in points (the catalogue asks for 320).
    virtual QFuture<std::optional<QByteArray>> thumbnailData(Object3D& object, double size,
                                                             const CancellationToken& cancellation) = 0;
};
