#pragma once

#include "SceneGraph/GeometrySource.h"

#include <array>
#include <cstdint>

// The readable positions of a geometry's vertex source, read in place (no copy): position j
// for j below size(), as three single-precision floats.
class VertexPositions {
public:
    VertexPositions() = default;
    VertexPositions(GeometrySource source, std::int64_t count) : m_source(std::move(source)), m_count(count) {}

    std::int64_t size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    std::array<float, 3> operator[](std::int64_t j) const { return m_source.position(j); }

private:
    GeometrySource m_source;
    std::int64_t m_count = 0;
};
