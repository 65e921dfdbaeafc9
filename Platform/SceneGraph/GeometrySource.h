#pragma once

#include "SceneGraph/GeometryBuffer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// One per-vertex attribute of a geometry over an immutable byte buffer: vectors of
// componentsPerVector components of bytesPerComponent bytes each, the first at dataOffset,
// one every dataStride bytes. The declared counts come from importers and files, so every
// read goes through readableVectorCount(), which bounds it by the bytes actually present.
struct GeometrySource {
    enum class Semantic { vertex, normal, color, texcoord };

    Semantic semantic = Semantic::vertex;
    std::int64_t vectorCount = 0;
    int componentsPerVector = 3;
    bool usesFloatComponents = true;
    int bytesPerComponent = 4;
    std::int64_t dataOffset = 0;
    std::int64_t dataStride = 12;
    GeometryBuffer data;

    // Three-component single-precision vectors, copied into a new tightly packed buffer.
    static GeometrySource makeVectors(Semantic semantic, const std::vector<std::array<float, 3>>& vectors);
    // Tightly packed x, y, z floats taken over without copying (3 floats per vector).
    static GeometrySource makeVectors(Semantic semantic, std::vector<float>&& xyz);
    // Any layout over existing bytes.
    static GeometrySource make(Semantic semantic, GeometryBuffer data, std::int64_t vectorCount,
                               int componentsPerVector, bool usesFloatComponents, int bytesPerComponent,
                               std::int64_t dataOffset, std::int64_t dataStride);

    // The number of whole three-component vectors of 4- or 8-byte floats that can be read: none
    // unless the layout is one of those (3 components, 4 or 8 bytes each, stride above 0, offset
    // at least 0, declared count above 0) and the first vector lies inside the data; else the
    // smaller of the declared count and what the bytes hold (the last vector needs only its
    // three components, not a whole stride). Overflowing layouts read as none.
    std::optional<std::int64_t> readablePositionCount() const;

    // Vector j of a layout accepted by readablePositionCount(), j below that count; components
    // of 8 bytes are narrowed to single precision. Reads at any alignment.
    std::array<float, 3> position(std::int64_t j) const;
};
