/*
 * Describes vertex attributes over shared bytes and reads positions out of them. The factories
 * record the layout as given, without checking it. readablePositionCount() is the check:
 * position() computes its address straight from the offset and stride, so call it only for a
 * layout that passed and a j below the returned count.
 */
#include "SceneGraph/GeometrySource.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Components are copied byte for byte into native values, so another byte order would scramble
// them.
static_assert(std::endian::native == std::endian::little, "geometry buffers are read as little-endian");

GeometrySource GeometrySource::makeVectors(Semantic semantic, const std::vector<std::array<float, 3>>& vectors)
{
    std::vector<float> xyz;
    xyz.reserve(vectors.size() * 3);
    for (const auto& v : vectors)
        xyz.insert(xyz.end(), v.begin(), v.end());
    // The move selects the overload that takes the floats over, so they are copied only once.
    return makeVectors(semantic, std::move(xyz));
}

GeometrySource GeometrySource::makeVectors(Semantic semantic, std::vector<float>&& xyz)
{
    // Counted before the move empties the vector; a trailing one or two floats make no vector, so
    // 7 floats give 2.
    const auto count = std::int64_t(xyz.size() / 3);
    return make(semantic, GeometryBuffer::adopt(std::move(xyz)), count, 3, true, 4, 0, 12);
}

GeometrySource GeometrySource::make(Semantic semantic, GeometryBuffer data, std::int64_t vectorCount,
                                    int componentsPerVector, bool usesFloatComponents, int bytesPerComponent,
                                    std::int64_t dataOffset, std::int64_t dataStride)
{
    GeometrySource s;
    s.semantic = semantic;
    s.vectorCount = vectorCount;
    s.componentsPerVector = componentsPerVector;
    s.usesFloatComponents = usesFloatComponents;
    s.bytesPerComponent = bytesPerComponent;
    s.dataOffset = dataOffset;
    s.dataStride = dataStride;
    s.data = std::move(data);
    return s;
}

std::optional<std::int64_t> GeometrySource::readablePositionCount() const
{
    // A stride of 0 must be refused here because it divides below.
    if (componentsPerVector != 3 || (bytesPerComponent != 4 && bytesPerComponent != 8) || dataStride <= 0
        || dataOffset < 0 || vectorCount <= 0)
        return std::nullopt;
    // need = offset + 3 b, checked: an offset near the top of the range must not wrap.
    std::int64_t need = 0;
    if (__builtin_add_overflow(dataOffset, std::int64_t(3 * bytesPerComponent), &need))
        return std::nullopt;
    const auto size = std::int64_t(data.size());
    if (size < need)
        return std::nullopt;
    // One vector for the first, plus one for each whole stride left after it: 44 bytes of floats
    // at offset 0 and stride 16 give (44 - 12) / 16 + 1 = 3, where 44 / 16 would lose the last.
    const std::int64_t present = (size - need) / dataStride + 1;
    return std::min(present, vectorCount);
}

std::array<float, 3> GeometrySource::position(std::int64_t j) const
{
    const std::byte* base = data.data() + dataOffset + j * dataStride;
    std::array<float, 3> p;
    if (bytesPerComponent == 8) {
        for (int k = 0; k < 3; ++k) {
            double v;
            std::memcpy(&v, base + 8 * k, 8);
            p[std::size_t(k)] = float(v);
        }
    } else {
        std::memcpy(p.data(), base, 12);
    }
    return p;
}
