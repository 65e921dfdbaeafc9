/*
 * Hands out blocks and keeps at most one returned block in a slot shared by the process. The
 * constructor takes the kept block when it is large enough and otherwise maps a new one; the
 * destructor and move assignment return blocks through giveBack(). The mutex covers only the
 * exchange of pointer and size, so system calls run outside it.
 */
#include "Memory/ScratchMemory.h"

#include "Memory/LargeBuffer.h"

#include <algorithm>
#include <mutex>

#include <sys/mman.h>

namespace {

// Blocks are sized in whole huge pages, so that a block kept for one size serves the next
// sizes near it.
constexpr std::size_t unit = std::size_t(2) << 20;

// LargeBuffer's own rounding leaves whole multiples of 2 MiB unchanged, so unmapping with this
// size releases exactly what was mapped.
std::size_t roundedUp(std::size_t bytes) { return (std::max<std::size_t>(bytes, 1) + unit - 1) / unit * unit; }

struct Kept {
    std::mutex mutex;
    std::byte* data = nullptr;
    std::size_t size = 0;
};

Kept& kept()
{
    static Kept instance;
    return instance;
}

} // namespace

ScratchMemory::ScratchMemory(std::size_t bytes)
{
    const std::size_t size = roundedUp(bytes);
    {
        Kept& k = kept();
        const std::lock_guard lock(k.mutex);
        // A larger block is handed over whole, so size() can exceed the request. Emptying the slot
        // keeps a second taker from getting the same memory.
        if (k.data != nullptr && k.size >= size) {
            m_data = std::exchange(k.data, nullptr);
            m_size = std::exchange(k.size, 0);
            return;
        }
    }
    m_data = static_cast<std::byte*>(LargeBuffer::map(size));
    m_size = size;
}

ScratchMemory& ScratchMemory::operator=(ScratchMemory&& other) noexcept
{
    if (this != &other) {
        // The current block must be returned before its pointer is overwritten, or it would leak.
        giveBack();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

ScratchMemory::~ScratchMemory() { giveBack(); }

void ScratchMemory::giveBack()
{
    if (m_data == nullptr)
        return;
    std::byte* data = std::exchange(m_data, nullptr);
    std::size_t size = std::exchange(m_size, 0);
#ifdef MADV_FREE
    // Without lazy freeing the pages would stay the process's for good: then the block goes.
    if (::madvise(data, size, MADV_FREE) == 0) {
        Kept& k = kept();
        const std::lock_guard lock(k.mutex);
        // With 4 MiB kept and 10 MiB returned, the swap keeps the 10 and leaves the 4 in the
        // locals, to be unmapped below. If the slot was empty, the locals become null and nothing
        // is unmapped.
        if (k.size < size) {
            std::swap(k.data, data);
            std::swap(k.size, size);
        }
    }
#endif
    if (data != nullptr)
        LargeBuffer::unmap(data, size);
}

void ScratchMemory::releaseKept()
{
    Kept& k = kept();
    std::byte* data;
    std::size_t size;
    {
        const std::lock_guard lock(k.mutex);
        // Taken out under the lock, so no constructor can pick up the block while it is being
        // unmapped.
        data = std::exchange(k.data, nullptr);
        size = std::exchange(k.size, 0);
    }
    if (data != nullptr)
        LargeBuffer::unmap(data, size);
}
