#include "Render/GpuBufferCache.h"

#include <QOpenGLFunctions_3_3_Core>

GpuBufferCache::~GpuBufferCache() = default;

const GpuBufferCache::Entry& GpuBufferCache::buffer(const GeometryBuffer& bytes, std::uint64_t layoutKey, unsigned target,
                                                    const std::function<Upload(const GeometryBuffer&, Entry&)>& make,
                                                    const std::vector<std::byte>* converted)
{
    const Key key{bytes.data(), bytes.size(), layoutKey};
    auto it = m_slots.find(key);
    if (it != m_slots.end()) {
        if (!it->second.watched || !it->second.owner.expired())
            return it->second.entry;
        // The bytes at this address are new ones: the old copy is stale.
        forget(it->second);
        m_slots.erase(it);
    }
    Slot slot;
    slot.owner = bytes.watchOwner();
    slot.watched = !slot.owner.expired(); // bytes without an owner live as long as the process
    const Upload upload = make(bytes, slot.entry);
    const std::byte* data = upload == Upload::sourceBytes ? bytes.data() : converted ? converted->data() : nullptr;
    const std::size_t size = upload == Upload::sourceBytes ? bytes.size()
        : upload == Upload::converted && converted             ? converted->size()
                                                               : 0;
    if (upload == Upload::nothing)
        return m_slots.emplace(key, std::move(slot)).first->second.entry;
    m_gl->glGenBuffers(1, &slot.entry.buffer);
    m_gl->glBindBuffer(target, slot.entry.buffer);
    m_gl->glBufferData(target, GLsizeiptr(size), size ? data : nullptr, GL_STATIC_DRAW);
    slot.entry.byteCount = std::int64_t(size);
    m_statistics.uploads += 1;
    m_statistics.uploadedBytes += std::int64_t(size);
    m_statistics.liveBuffers += 1;
    m_statistics.liveBytes += std::int64_t(size);
    return m_slots.emplace(key, std::move(slot)).first->second.entry;
}

void GpuBufferCache::sweep()
{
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
    m_statistics.liveBytes -= slot.entry.byteCount;
}

void GpuBufferCache::release()
{
    for (auto& [key, slot] : m_slots)
        if (slot.entry.buffer)
            m_gl->glDeleteBuffers(1, &slot.entry.buffer);
    m_slots.clear();
    m_statistics.liveBuffers = 0;
    m_statistics.liveBytes = 0;
}
