#pragma once

#include "SceneGraph/GeometryBuffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

class QOpenGLFunctions_3_3_Core;

// The GPU copies of geometry bytes in one OpenGL context, keyed by the identity of the
// immutable bytes (their address and length, plus how they were laid out for the GPU): every
// node, clone and frame that draws the same source reuses one buffer, so a model of millions
// of triangles is uploaded once, not per frame or per orbit. An entry watches the bytes' owner
// without keeping it; sweep() frees the buffers of bytes that are gone (their address could be
// handed out again). Used on the context's thread, with the context current.
class GpuBufferCache {
public:
    struct Entry {
        unsigned buffer = 0;        // GL buffer name
        std::int64_t byteCount = 0; // bytes on the GPU
        std::uint32_t maximumIndex = 0; // largest index of an index buffer
        bool sequential = false;        // an index buffer of 0, 1, 2…: drawn as arrays, not uploaded
    };
    // What a miss uploads: the source's own bytes, the converted bytes the caller made, or
    // nothing at all.
    enum class Upload { sourceBytes, converted, nothing };
    struct Statistics {
        std::int64_t uploads = 0;     // buffers created since the cache was made
        std::int64_t uploadedBytes = 0;
        std::int64_t liveBuffers = 0;
        std::int64_t liveBytes = 0;
    };

    explicit GpuBufferCache(QOpenGLFunctions_3_3_Core* gl) : m_gl(gl) {}
    GpuBufferCache(const GpuBufferCache&) = delete;
    GpuBufferCache& operator=(const GpuBufferCache&) = delete;
    ~GpuBufferCache(); // frees nothing: call release() with the context current first

    // The buffer for bytes seen through a layout (layoutKey tells layouts of the same bytes
    // apart: 0 for the bytes as they are). On a miss, make() says what to upload (filling
    // *converted when it converts) and may note facts about the data in the entry.
    const Entry& buffer(const GeometryBuffer& bytes, std::uint64_t layoutKey, unsigned target,
                        const std::function<Upload(const GeometryBuffer&, Entry&)>& make,
                        const std::vector<std::byte>* converted = nullptr);

    // Frees the buffers whose bytes no longer exist.
    void sweep();
    // Frees every buffer (the context is about to go).
    void release();

    const Statistics& statistics() const { return m_statistics; }

private:
    struct Slot {
        Entry entry;
        std::weak_ptr<const void> owner;
        bool watched = true;
    };
    void forget(Slot& slot);
    using Key = std::tuple<const std::byte*, std::size_t, std::uint64_t>;

    QOpenGLFunctions_3_3_Core* m_gl;
    std::map<Key, Slot> m_slots;
    Statistics m_statistics;
};
