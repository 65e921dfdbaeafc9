#pragma once

#include "Import/CancellationFlag.h"
#include "Import/MeshData.h"

#include <optional>
#include <span>

namespace OvraneQuickLook::STLReader {

// Binary STL when, and only when, the length is 84 + 50 × the declared triangle count;
// nothing otherwise. Throws tooLarge above the limit.
std::optional<MeshData> readBinarySTL(std::span<const uint8_t> data, int64_t maxTriangles);

// Text STL: every line of exactly four tokens that begins with "vertex" is a corner.
// Throws tooLarge, missingGeometry or cancelled.
MeshData readASCIISTL(std::span<const uint8_t> data, int64_t maxTriangles, const CancellationFlag& cancellation = {});

// Whether the bytes are well-formed UTF-8.
bool isValidUtf8(std::span<const uint8_t> data);

} // namespace OvraneQuickLook::STLReader
