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
//
// Where the driver can read client memory in place (GL_AMD_pinned_memory, which the software
// rasteriser offers), page-aligned bytes are not copied at all: the buffer names the bytes
// themselves, so a model of millions of triangles costs the GPU side neither memory nor a copy.
// Such bytes must outlive every draw that reads them: each frame keeps their owners until a
// fence placed after the frame has passed (see endFrame() and collectFinishedFrames()).
class GpuBufferCache {
public:
    struct Entry {
        unsigned buffer = 0;        // GL buffer name
        std::int64_t byteCount = 0; // bytes on the GPU
        std::uint32_t maximumIndex = 0; // largest index of an index buffer
        bool sequential = false;        // an index buffer of 0, 1, 2…: drawn as arrays, not uploaded
        bool pinned = false;            // the GPU reads the source bytes in place
    };
    // What a miss uploads: the source's own bytes, the converted bytes the caller made, or
    // nothing at all.
    enum class Upload { sourceBytes, converted, nothing };
    struct Statistics {
        std::int64_t uploads = 0;     // buffers created since the cache was made
        std::int64_t uploadedBytes = 0;
        std::int64_t liveBuffers = 0;
        std::int64_t liveBytes = 0;
        std::int64_t pinnedBytes = 0; // source bytes the GPU reads in place (not in liveBytes)
    };

    // pinning: whether the context reads page-aligned client memory in place.
    GpuBufferCache(QOpenGLFunctions_3_3_Core* gl, bool pinning) : m_gl(gl), m_pinning(pinning) {}
    GpuBufferCache(const GpuBufferCache&) = delete;
    GpuBufferCache& operator=(const GpuBufferCache&) = delete;
    ~GpuBufferCache(); // frees nothing: call release() with the context current first

    // The buffer for bytes seen through a layout (layoutKey tells layouts of the same bytes
    // apart: 0 for the bytes as they are). On a miss, make() says what to upload (filling
    // *converted when it converts) and may note facts about the data in the entry.
    const Entry& buffer(const GeometryBuffer& bytes, std::uint64_t layoutKey, unsigned target,
                        const std::function<Upload(const GeometryBuffer&, Entry&)>& make,
                        const std::vector<std::byte>* converted = nullptr);

    // Frees the buffers whose bytes no longer exist (after letting go of the frames that have
    // finished).
    void sweep();
    // Closes the frame drawn since the last call: the owners of the pinned bytes it read are
    // kept until a fence placed now has passed.
    void endFrame();
    // Lets go of the owners kept by the frames whose fence has passed (a frame read back has).
    void collectFinishedFrames();
    // Frees every buffer (the context is about to go); waits for the frames still drawing.
    void release();

    const Statistics& statistics() const { return m_statistics; }

private:
    struct Slot {
        Entry entry;
        std::weak_ptr<const void> owner;
        bool watched = true;
    };
    void forget(Slot& slot);
    bool uploadPinned(const GeometryBuffer& bytes, Slot& slot);
    struct PendingFrame {
        void* fence = nullptr; // GLsync
        std::vector<std::shared_ptr<const void>> owners;
    };
    using Key = std::tuple<const std::byte*, std::size_t, std::uint64_t>;

    QOpenGLFunctions_3_3_Core* m_gl;
    bool m_pinning = false;
    std::map<Key, Slot> m_slots;
    std::vector<std::shared_ptr<const void>> m_frameOwners; // pinned bytes read by the open frame
    std::vector<PendingFrame> m_pendingFrames;
    Statistics m_statistics;
};
