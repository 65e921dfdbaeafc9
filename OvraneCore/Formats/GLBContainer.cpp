/*
 * Finds the JSON and BIN chunks of a GLB container by walking the chunks after its header, and
 * passes other content through whole as JSON. The results are views, so the caller's bytes must
 * outlive them.
 */
#include "Formats/GLBContainer.h"

#include <cstring>

namespace GLBContainer {
namespace {

// Assembles a little-endian value byte by byte, whatever the host's byte order or the offset's
// alignment. The caller must ensure that four bytes remain at offset.
std::uint32_t readUInt32(QByteArrayView content, qsizetype offset)
{
    unsigned char bytes[4];
    std::memcpy(bytes, content.data() + offset, 4);
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

} // namespace

bool hasMagic(QByteArrayView content)
{
    return content.size() >= 4 && std::memcmp(content.data(), "glTF", 4) == 0;
}

std::optional<Parts> split(QByteArrayView content)
{
    if (content.size() < 12 || !hasMagic(content))
        return Parts{content, std::nullopt};
    if (readUInt32(content, 4) != 2)
        return std::nullopt;
    std::optional<QByteArrayView> json;
    std::optional<QByteArrayView> bin;
    // 64-bit offsets: a chunk length near 4 GiB cannot wrap around.
    std::uint64_t offset = 12;
    const auto size = static_cast<std::uint64_t>(content.size());
    while (size - offset >= 8) {
        const std::uint64_t length = readUInt32(content, qsizetype(offset));
        const std::uint32_t type = readUInt32(content, qsizetype(offset + 4));
        const std::uint64_t start = offset + 8;
        if (length > size - start)
            break;
        const QByteArrayView data = content.sliced(qsizetype(start), qsizetype(length));
        if (type == jsonChunkType && !json)
            json = data;
        else if (type == binChunkType && !bin)
            bin = data;
        // Rounds up to the next multiple of four: a length of 10 adds 2, while 12 adds 0 thanks to
        // the outer remainder.
        offset = start + length + (4 - length % 4) % 4;
        // The last chunk may lack its padding; without this stop, size - offset would wrap and the
        // loop would read past the end.
        if (offset > size)
            break;
    }
    if (!json)
        return std::nullopt;
    return Parts{*json, bin};
}

} // namespace GLBContainer
