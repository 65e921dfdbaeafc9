#pragma once

#include "Import/CancellationFlag.h"
#include "Import/MeshData.h"

#include <cstring>
#include <optional>
#include <span>

namespace OvraneQuickLook::STLReader {

// The triangle count of a binary STL: only when the length is 84 + 50 × the declared count;
// nothing otherwise. Throws tooLarge above the limit.
std::optional<uint32_t> binaryTriangleCount(std::span<const uint8_t> data, int64_t maxTriangles);

// The three corners of the binary record `index`, after its normal: little-endian floats, as
// this machine stores them.
inline void binaryCorners(std::span<const uint8_t> data, size_t index, Vertex corners[3])
{
    std::memcpy(corners, data.data() + 84 + 50 * index + 12, 36);
}

// Binary STL when, and only when, the length is 84 + 50 × the declared triangle count;
// nothing otherwise. Throws tooLarge above the limit.
std::optional<MeshData> readBinarySTL(std::span<const uint8_t> data, int64_t maxTriangles);

// Text STL: every line of exactly four tokens that begins with "vertex" is a corner. The text
// is UTF-8 (ASCII included); other bytes throw invalidFile "STL illisible". Throws tooLarge,
// missingGeometry or cancelled too.
MeshData readASCIISTL(std::span<const uint8_t> data, int64_t maxTriangles, const CancellationFlag& cancellation = {});

// Whether the bytes are well-formed UTF-8.
bool isValidUtf8(std::span<const uint8_t> data);

} // namespace OvraneQuickLook::STLReader
