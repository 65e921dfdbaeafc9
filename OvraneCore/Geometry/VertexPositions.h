#pragma once

#include "SceneGraph/GeometrySource.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The readable positions of a geometry's vertex source, read in place (no copy): position j
// for j below size(), as three single-precision floats.
class VertexPositions {
public:
    VertexPositions() = default;
    VertexPositions(GeometrySource source, std::int64_t count)
        : m_source(std::move(source)), m_count(count), m_first(m_source.data.data() + m_source.dataOffset),
          m_stride(m_source.dataStride), m_isSinglePrecision(m_source.bytesPerComponent == 4)
    {
    }

    std::int64_t size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // Single-precision positions (nearly all) are read here, inline: the inspection reads
    // three per triangle.
    std::array<float, 3> operator[](std::int64_t j) const
    {
        if (!m_isSinglePrecision)
            return m_source.position(j);
        std::array<float, 3> p;
        std::memcpy(p.data(), m_first + j * m_stride, sizeof p);
        return p;
    }

private:
    GeometrySource m_source;
    std::int64_t m_count = 0;
    const std::byte* m_first = nullptr;
    std::int64_t m_stride = 0;
    bool m_isSinglePrecision = true;
};
