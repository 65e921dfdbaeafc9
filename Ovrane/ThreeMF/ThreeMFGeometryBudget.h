#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

// Running vertex and triangle totals against their maxima, shared by every model part of one
// package (parsing) or by every placement of one build (output). While parsing it also counts
// the references kept (components and build items), which cost far more memory than the few
// bytes of text that make one. Once refused, it stays exhausted. Threads parsing parts of one
// model part count into it together.
class ThreeMFGeometryBudget {
public:
    ThreeMFGeometryBudget(std::int64_t maxVertexCount, std::int64_t maxTriangleCount,
                          std::int64_t maxReferenceCount = std::numeric_limits<std::int64_t>::max())
        : m_maxVertexCount(maxVertexCount), m_maxTriangleCount(maxTriangleCount), m_maxReferenceCount(maxReferenceCount) {}

    bool consume(std::int64_t vertices, std::int64_t triangles)
    {
        if (m_exhausted.load(std::memory_order_relaxed))
            return false;
        // Counts stay far below overflow: each call adds what one element or one placed mesh holds.
        if (m_vertexCount.fetch_add(vertices, std::memory_order_relaxed) + vertices > m_maxVertexCount
            || m_triangleCount.fetch_add(triangles, std::memory_order_relaxed) + triangles > m_maxTriangleCount) {
            m_exhausted.store(true, std::memory_order_relaxed);
            return false;
        }
        return true;
    }

    bool consumeReference()
    {
        if (m_exhausted.load(std::memory_order_relaxed)
            || m_referenceCount.fetch_add(1, std::memory_order_relaxed) + 1 > m_maxReferenceCount) {
            m_exhausted.store(true, std::memory_order_relaxed);
            return false;
        }
        return true;
    }

    std::int64_t vertexCount() const { return m_vertexCount.load(std::memory_order_relaxed); }
    std::int64_t triangleCount() const { return m_triangleCount.load(std::memory_order_relaxed); }
    bool isExhausted() const { return m_exhausted.load(std::memory_order_relaxed); }

    // The totals at one moment, to go back to when a parse is done again another way.
    struct State {
        std::int64_t vertexCount, triangleCount, referenceCount;
        bool exhausted;
    };
    State state() const { return {vertexCount(), triangleCount(), m_referenceCount.load(), isExhausted()}; }
    void restore(const State& state)
    {
        m_vertexCount = state.vertexCount;
        m_triangleCount = state.triangleCount;
        m_referenceCount = state.referenceCount;
        m_exhausted = state.exhausted;
    }

private:
    std::int64_t m_maxVertexCount;
    std::int64_t m_maxTriangleCount;
    std::int64_t m_maxReferenceCount;
    std::atomic<std::int64_t> m_referenceCount = 0;
    std::atomic<std::int64_t> m_vertexCount = 0;
    std::atomic<std::int64_t> m_triangleCount = 0;
    std::atomic<bool> m_exhausted = false;
};
