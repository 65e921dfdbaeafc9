/*
 * Turns an image into RGBA rows with a filter byte in front of each, compresses them in one call,
 * then writes the PNG signature and three chunks: header, data and end. The failures it checks for
 * (a null image, a level out of range, no compressor, nothing compressed) give an empty optional
 * before any output is built.
 */
#include "Render/PNGEncoding.h"

#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace PNGEncoding {

namespace {

// Most significant byte first, as PNG stores its integers: 13 becomes 0, 0, 0, 13.
void put32(QByteArray& out, std::uint32_t value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

// Length, type, data and the CRC of type and data.
void chunk(QByteArray& out, const char (&type)[5], const void* data, std::size_t size)
{
    put32(out, std::uint32_t(size));
    // An offset, not a pointer: the appends below may move the bytes.
    const qsizetype typeAt = out.size();
    out.append(type, 4);
    if (size > 0)
        out.append(static_cast<const char*>(data), qsizetype(size));
    put32(out, std::uint32_t(libdeflate_crc32(0, out.constData() + typeAt, size + 4)));
}

} // namespace

std::optional<QByteArray> encode(const QImage& image, int level)
{
    if (image.isNull() || level < 1 || level > 12)
        return std::nullopt;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const auto width = std::size_t(rgba.width()), height = std::size_t(rgba.height());
    const std::size_t rowBytes = width * 4;

    // Each row: its filter byte (0: none), then its bytes. Rendered thumbnails (long runs of
    // ground, smooth shading) come out smaller unfiltered than with any one filter.
    std::vector<std::uint8_t> rows((rowBytes + 1) * height);
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* out = rows.data() + y * (rowBytes + 1);
        out[0] = 0;
        // Copied row by row because a QImage scan line may end in padding, which must stay out of
        // the PNG.
        std::memcpy(out + 1, rgba.constScanLine(int(y)), rowBytes);
    }

    const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(level), &libdeflate_free_compressor);
    if (!compressor)
        return std::nullopt;
    // Room for the worst case at this input size, so the output always fits.
    std::vector<std::uint8_t> compressed(libdeflate_zlib_compress_bound(compressor.get(), rows.size()));
    const std::size_t compressedSize = libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(),
                                                                compressed.data(), compressed.size());
    if (compressedSize == 0)
        return std::nullopt;

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // Signature 8, IHDR 12 + 13 = 25, 12 around the IDAT data, IEND 12.
    png.reserve(qsizetype(8 + 25 + 12 + compressedSize + 12));
    std::uint8_t header[13] = {};
    for (int k = 0; k < 4; ++k) {
        // Big-endian again: a width of 300 gives 0, 0, 1, 44.
        header[k] = std::uint8_t(width >> (24 - 8 * k));
        header[4 + k] = std::uint8_t(height >> (24 - 8 * k));
    }
    header[8] = 8; // bits per channel
    header[9] = 6; // RGBA
    chunk(png, "IHDR", header, sizeof header);
    chunk(png, "IDAT", compressed.data(), compressedSize);
    chunk(png, "IEND", nullptr, 0);
    return png;
}

} // namespace PNGEncoding
