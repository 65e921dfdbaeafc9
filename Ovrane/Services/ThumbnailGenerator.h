#pragma once

#include "Concurrency/CancellationToken.h"
#include "Formats/ModelFileFormat.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>

#include <optional>

class DeviceFileStore;
class Object3D;

// The thumbnail of a catalogued object as PNG bytes. A 3MF package's own image comes first
// (scaled to at most `size` pixels on its longer side, the model never loaded); every other
// file, and a package without a usable image, gets a square snapshot of `size` pixels from the
// off-screen renderer, encoded as PNG off the GUI thread. Every failure gives none, without a
// trace: callers store nothing and ask again later.
namespace ThumbnailGenerator {

// On the GUI thread. The format is the one the catalogue recorded (its extension); the package
// check works on the file the bookmark resolves to. The size is truncated to whole pixels. The
// token reaches the snapshot's load and drawing: cancelled, they stop and there is none.
QFuture<std::optional<QByteArray>> makeThumbnail(const std::optional<QByteArray>& bookmark, ModelFileFormat format,
                                                 double size,
                                                 const CancellationToken& cancellation = CancellationToken::none());
// The same for an object, through this machine's bookmark of it.
QFuture<std::optional<QByteArray>> makeThumbnail(const Object3D& object, const DeviceFileStore& files, double size,
                                                 const CancellationToken& cancellation = CancellationToken::none());

// PNG bytes at the encoder's fast level (see PNGEncoding); none for a null image.
std::optional<QByteArray> encodePNG(const QImage& image);

} // namespace ThumbnailGenerator
