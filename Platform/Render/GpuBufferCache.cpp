/*
 * Looks geometry bytes up by address, length and layout, and on a miss makes a GL buffer that
 * either copies them or names them in place. Pinned bytes need their owners held while draws read
 * them, so owners gather per frame, move behind a fence in endFrame() and are dropped once it has
 * passed. sweep() can then see those bytes expire and free their buffers.
 */
#include "Render/GpuBufferCache.h"

#include <QOpenGLFunctions_3_3_Core>

#include <algorithm>
#include <cstdint>

namespace {

// GL_AMD_pinned_memory's target: a buffer made through it names the client bytes given.
constexpr GLenum externalVirtualMemoryBuffer = 0x9160;
constexpr std::uintptr_t pageSize = 4096;

} // namespace

GpuBufferCache::~GpuBufferCache() = default;

// The returned reference points into a map node, so it holds until sweep(), release() or a stale
// hit on the same key erases it. A hit binds nothing; a miss that makes a buffer leaves it bound
// to target.
const GpuBufferCache::Entry& GpuBufferCache::buffer(const GeometryBuffer& bytes, std::uint64_t layoutKey, unsigned target,
                                                    const std::function<Upload(const GeometryBuffer&, Entry&)>& make,
                                                    const std::vector<std::byte>* converted)
{
    const Key key{bytes.data(), bytes.size(), layoutKey};
    auto it = m_slots.find(key);
    if (it != m_slots.end()) {
        // An ownerless slot has an empty weak pointer, which also reads as expired, so watched is
        // tested first.
        if (!it->second.watched || !it->second.owner.expired()) {
            // A reused pinned buffer is read by this frame too, so its owner is held again. Only
            // the last owner is compared: drawing A, A, B, A stores A, B, A, and the repeat costs
            // just one reference.
            if (it->second.entry.pinned && it->second.watched)
                if (auto owner = it->second.owner.lock(); owner && (m_frameOwners.empty() || m_frameOwners.back() != owner))
                    m_frameOwners.push_back(std::move(owner));
            return it->second.entry;
        }
        // The bytes at this address are new ones: the old copy is stale.
        forget(it->second);
        // Erased first, because emplace() would keep an existing slot with this key.
        m_slots.erase(it);
    }
    Slot slot;
    slot.owner = bytes.watchOwner();
    slot.watched = !slot.owner.expired(); // bytes without an owner live as long as the process
    const Upload upload = make(bytes, slot.entry);
    // The entry is cached with buffer 0, so make() is not run again for these bytes and forget()
    // has nothing to free.
    if (upload == Upload::nothing)
        return m_slots.emplace(key, std::move(slot)).first->second.entry;
    m_statistics.uploads += 1;
    m_statistics.liveBuffers += 1;
    if (upload == Upload::sourceBytes && uploadPinned(bytes, slot)) {
        m_statistics.pinnedBytes += std::int64_t(bytes.size());
        if (slot.watched)
            if (auto owner = slot.owner.lock())
                m_frameOwners.push_back(std::move(owner));
        m_gl->glBindBuffer(target, slot.entry.buffer);
        return m_slots.emplace(key, std::move(slot)).first->second.entry;
    }
    const std::byte* data = upload == Upload::sourceBytes ? bytes.data() : converted ? converted->data() : nullptr;
    const std::size_t size = upload == Upload::sourceBytes ? bytes.size()
        : converted                                        ? converted->size()
                                                           : 0;
    m_gl->glGenBuffers(1, &slot.entry.buffer);
    m_gl->glBindBuffer(target, slot.entry.buffer);
    m_gl->glBufferData(target, GLsizeiptr(size), size ? data : nullptr, GL_STATIC_DRAW);
    slot.entry.byteCount = std::int64_t(size);
    m_statistics.uploadedBytes += std::int64_t(size);
    m_statistics.liveBytes += std::int64_t(size);
    return m_slots.emplace(key, std::move(slot)).first->second.entry;
}

bool GpuBufferCache::uploadPinned(const GeometryBuffer& bytes, Slot& slot)
{
    // Only whole bytes on their own pages: the driver pins the pages the range covers.
    if (!m_pinning || bytes.isEmpty() || reinterpret_cast<std::uintptr_t>(bytes.data()) % pageSize != 0)
        return false;
    // Clears errors left by earlier calls, so that the check below reports only the pinning.
    while (m_gl->glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    m_gl->glGenBuffers(1, &name);
    m_gl->glBindBuffer(externalVirtualMemoryBuffer, name);
    m_gl->glBufferData(externalVirtualMemoryBuffer, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    m_gl->glBindBuffer(externalVirtualMemoryBuffer, 0);
    if (m_gl->glGetError() != GL_NO_ERROR) {
        // Refused (alignment, size, memory the driver cannot pin): copied as usual instead.
        m_gl->glDeleteBuffers(1, &name);
        return false;
    }
    slot.entry.buffer = name;
    slot.entry.pinned = true;
    slot.entry.byteCount = std::int64_t(bytes.size());
    return true;
}

void GpuBufferCache::endFrame()
{
    if (m_frameOwners.empty())
        return;
    PendingFrame frame;
    frame.fence = m_gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    frame.owners = std::move(m_frameOwners);
    m_frameOwners.clear();
    if (!frame.fence) {
        m_gl->glFinish(); // no fence: wait here rather than free bytes a draw may still read
        return;
    }
    // The fence must reach the GPU: collectFinishedFrames() polls without flushing, and an unsent
    // fence might never signal.
    m_gl->glFlush();
    m_pendingFrames.push_back(std::move(frame));
}

void GpuBufferCache::collectFinishedFrames()
{
    // Frames finish in order: stop at the first still drawing.
    auto finished = m_pendingFrames.begin();
    for (; finished != m_pendingFrames.end(); ++finished) {
        // A zero timeout asks for the state without waiting.
        const GLenum state = m_gl->glClientWaitSync(static_cast<GLsync>(finished->fence), 0, 0);
        if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED)
            break;
        m_gl->glDeleteSync(static_cast<GLsync>(finished->fence));
    }
    // Dropping these owners may free the source bytes.
    m_pendingFrames.erase(m_pendingFrames.begin(), finished);
}

void GpuBufferCache::sweep()
{
    // Comes first, so that bytes held only by finished frames expire in time for the loop below.
    collectFinishedFrames();
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        if (it->second.watched && it->second.owner.expired()) {
            forget(it->second);
            it = m_slots.erase(it);
        } else {
            ++it;
        }
    }
}

void GpuBufferCache::forget(Slot& slot)
{
    if (!slot.entry.buffer)
        return;
    m_gl->glDeleteBuffers(1, &slot.entry.buffer);
    m_statistics.liveBuffers -= 1;
    (slot.entry.pinned ? m_statistics.pinnedBytes : m_statistics.liveBytes) -= slot.entry.byteCount;
}

void GpuBufferCache::release()
{
    // Draws may still be reading pinned bytes whose owners are let go below.
    if (!m_pendingFrames.empty() || !m_frameOwners.empty())
        m_gl->glFinish();
    for (auto& frame : m_pendingFrames)
        m_gl->glDeleteSync(static_cast<GLsync>(frame.fence));
    for (auto& [key, slot] : m_slots)
        if (slot.entry.buffer)
            m_gl->glDeleteBuffers(1, &slot.entry.buffer);
    m_slots.clear();
    m_pendingFrames.clear();
    m_frameOwners.clear();
    // The upload totals stay, since they count from the cache's making.
    m_statistics.liveBuffers = 0;
    m_statistics.liveBytes = 0;
    m_statistics.pinnedBytes = 0;
}
