#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The preview image a 3MF package may carry: which entry to use, and how it becomes a PNG
// thumbnail of a wanted size.
namespace ThreeMFThumbnail {

// The largest embedded image accepted; callers check it on the entry's uncompressed size
// before extracting anything.
inline constexpr qsizetype maxImageBytes = 8'388'608;
// The most memory the decoded image may take (4 bytes a pixel): an 8 MiB file can declare
// dimensions far beyond what it holds, and such an image is refused before decoding.
inline constexpr std::int64_t maxDecodedBytes = 128 * 1024 * 1024;

// The entry to use among the package's entry paths (central-directory order), spelled as in
// the list: the known thumbnail names first, then the shortest other image of the metadata
// folder that is not a top_ or pick_ view.
std::optional<QString> preferredEntry(const QStringList& paths);

// The image (PNG or JPEG, at most 8 MiB) turned upright by its orientation and scaled so that
// its longer side is at most maxPixelSize (a smaller image keeps its size), as PNG bytes.
std::optional<QByteArray> pngThumbnail(QByteArrayView image, int maxPixelSize);

} // namespace ThreeMFThumbnail
