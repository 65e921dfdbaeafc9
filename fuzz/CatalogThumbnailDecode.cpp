// The catalogue's thumbnails are image bytes kept in the store, restored from backups and
// merged from other devices: decoding them must give an image at most 320 pixels wide and high,
// or nothing.
#include "CatalogWindow/CatalogThumbnails.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto image = CatalogThumbnails::decodeThumbnailImage(bytes)) {
        if (image->isNull() || image->width() > CatalogThumbnails::maximumPixelSize ||
            image->height() > CatalogThumbnails::maximumPixelSize)
            __builtin_trap();
    }
    return 0;
}
