#pragma once

#include <cstdint>
#include <limits>

// Running vertex and triangle totals against their maxima, shared by every model part of one
// package (parsing) or by every placement of one build (output). While parsing it also counts
// the references kept (components and build items), which cost far more memory than the few
// bytes of text that make one. Once refused, it stays exhausted.
class ThreeMFGeometryBudget {
public:
    ThreeMFGeometryBudget(std::int64_t maxVertexCount, std::int64_t maxTriangleCount,
                          std::int64_t maxReferenceCount = std::numeric_limits<std::int64_t>::max())
        : m_maxVertexCount(maxVertexCount), m_maxTriangleCount(maxTriangleCount), m_maxReferenceCount(maxReferenceCount) {}

    bool consumeReference()
    {
        if (m_exhausted || ++m_referenceCount > m_maxReferenceCount) {
            m_exhausted = true;
            return false;
        }
        return true;
    }

    bool consume(std::int64_t vertices, std::int64_t triangles)
    {
        if (m_exhausted)
            return false;
        if (__builtin_add_overflow(m_vertexCount, vertices, &m_vertexCount)
            || __builtin_add_overflow(m_triangleCount, triangles, &m_triangleCount) || m_vertexCount > m_maxVertexCount
            || m_triangleCount > m_maxTriangleCount) {
            m_exhausted = true;
            return false;
        }
        return true;
    }

    std::int64_t vertexCount() const { return m_vertexCount; }
    std::int64_t triangleCount() const { return m_triangleCount; }
    bool isExhausted() const { return m_exhausted; }

private:
    std::int64_t m_maxVertexCount;
    std::int64_t m_maxTriangleCount;
    std::int64_t m_maxReferenceCount;
    std::int64_t m_referenceCount = 0;
    std::int64_t m_vertexCount = 0;
    std::int64_t m_triangleCount = 0;
    bool m_exhausted = false;
};
