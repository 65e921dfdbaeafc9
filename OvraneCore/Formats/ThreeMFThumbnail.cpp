/*
 * Chooses a package's preview image by its path, then re-encodes the image's bytes as a PNG no
 * larger than asked. The two functions share no state: the caller extracts the chosen entry
 * between them. Size checks run from cheap to costly, with the pixels decoded last.
 */
#include "Formats/ThreeMFThumbnail.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>
#include <cstring>

namespace ThreeMFThumbnail {

std::optional<QString> preferredEntry(const QStringList& paths)
{
    QHash<QString, QString> byLowerCase;
    for (const QString& path : paths) {
        const QString lower = path.toLower();
        // Of paths that differ only in case, the first listed wins.
        if (!byLowerCase.contains(lower))
            byLowerCase.insert(lower, path);
    }
    for (const char* name : {"metadata/thumbnail.png", "thumbnail.png", "metadata/plate_1.png", "metadata/plate_1_small.png"}) {
        const auto it = byLowerCase.constFind(QLatin1String(name));
        if (it != byLowerCase.constEnd())
            return *it;
    }
    std::optional<QString> best;
    const QLatin1String folder("metadata/");
    for (const QString& path : paths) {
        const QString lower = path.toLower();
        if (!lower.startsWith(folder) || !(lower.endsWith(QLatin1String(".png")) || lower.endsWith(QLatin1String(".jpg"))))
            continue;
        const QStringView remainder = QStringView(lower).sliced(folder.size());
        if (remainder.startsWith(QLatin1String("top_")) || remainder.startsWith(QLatin1String("pick_")))
            continue;
        // Equal lengths are settled by code unit order, so the choice does not depend on the
        // list's order. "Metadata/plate_2.png" beats "Metadata/plate_10.png" by length.
        if (!best || path.size() < best->size() || (path.size() == best->size() && path < *best))
            best = path;
    }
    return best;
}

std::optional<QByteArray> pngThumbnail(QByteArrayView image, int maxPixelSize)
{
    if (image.size() > maxImageBytes || maxPixelSize <= 0)
        return std::nullopt;
    static constexpr unsigned char png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    static constexpr unsigned char jpeg[] = {0xFF, 0xD8, 0xFF};
    const bool isPNG = image.size() >= 8 && std::memcmp(image.data(), png, 8) == 0;
    const bool isJPEG = image.size() >= 3 && std::memcmp(image.data(), jpeg, 3) == 0;
    // The leading bytes choose the decoder; the entry's extension plays no part.
    if (!isPNG && !isJPEG)
        return std::nullopt;

    // Wraps the caller's bytes without copying, so they must stay alive until the read below is
    // done.
    QByteArray bytes = QByteArray::fromRawData(image.data(), image.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, isPNG ? "png" : "jpeg");
    reader.setAutoTransform(true);
    // The declared size, read from the header: refuse before anything is allocated.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    // Widened before multiplying, as the product can overflow an int. 8192 x 4096 pixels come to
    // exactly the limit and pass.
    if (std::int64_t(size.width()) * size.height() * 4 > maxDecodedBytes)
        return std::nullopt;
    const int longer = std::max(size.width(), size.height());
    if (longer > maxPixelSize) {
        // Orientation turns the image after scaling; scaling keeps proportions either way.
        const double scale = double(maxPixelSize) / longer;
        // A thin image must not round down to nothing: 4000 x 5 scaled to 256 gives 256 x 0.32,
        // which becomes 256 x 1.
        reader.setScaledSize(QSize(std::max(1, int(std::lround(size.width() * scale))),
                                   std::max(1, int(std::lround(size.height() * scale)))));
    }
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return std::nullopt;

    QByteArray encoded;
    QBuffer output(&encoded);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "png");
    if (!writer.write(decoded))
        return std::nullopt;
    return encoded;
}

} // namespace ThreeMFThumbnail
