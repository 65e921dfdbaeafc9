#pragma once

#include <cstddef>
#include <utility>

// Scratch room for a computation that is run again and again over large arrays (the mesh
// inspection of one model after another). Fresh memory is zeroed by the system page by page as
// it is first written, which for arrays of tens of megabytes can cost more than the
// computation; a block given back is therefore kept for the next taker instead of unmapped,
// its pages left to the system lazily (reclaimed only under memory pressure, never written out).
// The next taker then writes them without a page fault. One block is kept for the process, the
// larger of the last two given back; a taker that finds none large enough maps one of its own.
//
// The contents of a block are unspecified when taken (old values or zeros): the taker writes
// every value before it reads it. Pages never written take no memory, as with LargeBuffer::map.
class ScratchMemory {
public:
    ScratchMemory() = default;
    // At least bytes of room, aligned on 2 MiB when that large; throws std::bad_alloc when the
    // system refuses it.
    explicit ScratchMemory(std::size_t bytes);
    ScratchMemory(ScratchMemory&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
    {
    }
    ScratchMemory& operator=(ScratchMemory&& other) noexcept;
    ScratchMemory(const ScratchMemory&) = delete;
    ScratchMemory& operator=(const ScratchMemory&) = delete;
    ~ScratchMemory();

    std::byte* data() const { return m_data; }
    std::size_t size() const { return m_size; }

    // Gives the kept block back to the system at once (as the application quits or a test ends).
    static void releaseKept();

private:
    void giveBack();

    std::byte* m_data = nullptr;
    std::size_t m_size = 0;
};
