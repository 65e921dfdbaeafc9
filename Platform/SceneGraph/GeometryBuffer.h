#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

// Immutable bytes of geometry, shared by every source, element and clone that uses them.
// Copies are cheap (one shared owner); the bytes never change once made, so a geometry built
// on a loading thread can be read by the preview and the inspection at the same time.
class GeometryBuffer {
public:
    GeometryBuffer() = default;

    // Takes over a vector of plain values (floats, indices, bytes) without copying it.
    template <class T, class A>
    static GeometryBuffer adopt(std::vector<T, A>&& values)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        auto owner = std::make_shared<const std::vector<T, A>>(std::move(values));
        const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(owner->data()),
                                               owner->size() * sizeof(T));
        return GeometryBuffer(bytes, std::move(owner));
    }

    // Bytes that some other owner keeps alive (a mapped file, a chunk of a bigger buffer).
    GeometryBuffer(std::span<const std::byte> bytes, std::shared_ptr<const void> owner)
        : m_bytes(bytes), m_owner(std::move(owner)) {}

    std::span<const std::byte> bytes() const { return m_bytes; }
    std::size_t size() const { return m_bytes.size(); }
    const std::byte* data() const { return m_bytes.data(); }
    bool isEmpty() const { return m_bytes.empty(); }
    // The owner, watched without being kept: a cache keyed by these bytes (the renderer's GPU
    // copies) learns from it when the bytes are gone and their address may be reused.
    std::weak_ptr<const void> watchOwner() const { return m_owner; }

private:
    std::span<const std::byte> m_bytes;
    std::shared_ptr<const void> m_owner;
};
