#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <optional>

// The GLB container of glTF 2.0: a 12-byte header ("glTF", version, length) followed by
// chunks, each a length, a type and data padded to four bytes. Content that is shorter than
// the header or does not start with "glTF" is taken as the JSON text itself.
namespace GLBContainer {

inline constexpr std::uint32_t jsonChunkType = 0x4E4F534A; // "JSON"
inline constexpr std::uint32_t binChunkType = 0x004E4942;  // "BIN\0"

struct Parts {
    QByteArrayView json;
    std::optional<QByteArrayView> bin; // only in a GLB container with a BIN chunk
};

// True when the content starts with the four bytes "glTF".
bool hasMagic(QByteArrayView content);

// Splits the content into its JSON text and BIN chunk (views into content). None for a
// malformed container: a version other than 2, or no JSON chunk. The header's total length
// is not read; a chunk that runs past the end ends the walk; of several chunks of one type
// the first counts.
std::optional<Parts> split(QByteArrayView content);

} // namespace GLBContainer
