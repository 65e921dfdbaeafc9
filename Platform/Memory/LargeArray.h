#pragma once

#include "Memory/LargeBuffer.h"

#include <cstddef>
#include <type_traits>
#include <utility>

// A fixed-size array of plain values in memory mapped for it alone (LargeBuffer::map): zero
// until written, on huge pages when large, given back to the system as soon as it goes. For
// the large working arrays of one computation that several threads fill in parts: no zeroing
// pass, no growth, no copy; a size that is only an upper bound costs address space, not memory.
template <class T>
class LargeArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    LargeArray() = default;
    explicit LargeArray(std::size_t count)
        : m_data(count > 0 ? static_cast<T*>(LargeBuffer::map(count * sizeof(T))) : nullptr), m_count(count)
    {
    }
    LargeArray(LargeArray&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_count(std::exchange(other.m_count, 0))
    {
    }
    LargeArray& operator=(LargeArray&& other) noexcept
    {
        if (this != &other) {
            LargeBuffer::unmap(m_data, m_count * sizeof(T));
            m_data = std::exchange(other.m_data, nullptr);
            m_count = std::exchange(other.m_count, 0);
        }
        return *this;
    }
    LargeArray(const LargeArray&) = delete;
    LargeArray& operator=(const LargeArray&) = delete;
    ~LargeArray() { LargeBuffer::unmap(m_data, m_count * sizeof(T)); }

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    std::size_t size() const { return m_count; }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }

private:
    T* m_data = nullptr;
    std::size_t m_count = 0;
};
