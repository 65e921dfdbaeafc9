#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// The images the renderer makes, written as PNG by our own small encoder: 8-bit RGBA (straight
// alpha), not interlaced, rows unfiltered, the whole compressed as one zlib stream by
// libdeflate. A drawn thumbnail is mostly flat ground and smooth shading, which a middling
// level already shrinks below what Qt's writer makes, in a few milliseconds. Unlike Qt's image
// writer it never loads the image-format plug-ins, which costs a process making a single image
// more than the encoding itself.
namespace PNGEncoding {

// Compression levels: libdeflate's, 1 (fastest) to 12 (smallest).
inline constexpr int fastLevel = 4;

// None for a null image or a level out of range.
std::optional<QByteArray> encode(const QImage& image, int level = fastLevel);

} // namespace PNGEncoding
