// Embedded preview images of 3MF packages: any bytes through the bounded decode, and the
// same bytes read as a list of entry names for the entry choice.
#include "Formats/ThreeMFThumbnail.h"

#include <QImage>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList names = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (const auto chosen = ThreeMFThumbnail::preferredEntry(names); chosen && !names.contains(*chosen))
        __builtin_trap();
    if (const auto png = ThreeMFThumbnail::pngThumbnail(bytes, 32)) {
        const QImage image = QImage::fromData(*png, "png");
        if (image.isNull() || image.width() > 32 || image.height() > 32)
            __builtin_trap();
    }
    return 0;
}
