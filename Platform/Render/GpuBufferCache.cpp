#include "Render/GpuBufferCache.h"

#include <QOpenGLFunctions_3_3_Core>

GpuBufferCache::~GpuBufferCache() = default;

const GpuBufferCache::Entry& GpuBufferCache::buffer(
    const GeometryBuffer& bytes, std::uint64_t layoutKey, unsigned target,
    const std::function<std::vector<std::byte>(const GeometryBuffer&, std::uint32_t&, bool&)>& make)
{
    const Key key{bytes.data(), bytes.size(), layoutKey};
    auto it = m_slots.find(key);
    if (it != m_slots.end()) {
        if (!it->second.watched || !it->second.owner.expired())
            return it->second.entry;
        // The bytes at this address are new ones: the old copy is stale.
        m_gl->glDeleteBuffers(1, &it->second.entry.buffer);
        m_statistics.liveBuffers -= 1;
        m_statistics.liveBytes -= it->second.entry.byteCount;
        m_slots.erase(it);
    }
    Slot slot;
    slot.owner = bytes.watchOwner();
    slot.watched = !slot.owner.expired(); // bytes without an owner live as long as the process
    bool useSourceBytes = false;
    const std::vector<std::byte> made = make(bytes, slot.entry.maximumIndex, useSourceBytes);
    const std::byte* data = useSourceBytes ? bytes.data() : made.data();
    const std::size_t size = useSourceBytes ? bytes.size() : made.size();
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
            m_gl->glDeleteBuffers(1, &it->second.entry.buffer);
            m_statistics.liveBuffers -= 1;
            m_statistics.liveBytes -= it->second.entry.byteCount;
            it = m_slots.erase(it);
        } else {
            ++it;
        }
    }
}

void GpuBufferCache::release()
{
    for (auto& [key, slot] : m_slots)
        m_gl->glDeleteBuffers(1, &slot.entry.buffer);
    m_slots.clear();
    m_statistics.liveBuffers = 0;
    m_statistics.liveBytes = 0;
}
