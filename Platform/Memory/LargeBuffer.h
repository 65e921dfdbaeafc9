#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Large buffers that are filled once, right after they are made (vertex and index arrays of a
// model, the tables of the mesh inspection). Fresh memory is faulted in one 4 KiB page at a
// time, which for a buffer of tens of megabytes costs more than filling it; asked before the
// first write, the system backs the buffer with 2 MiB pages instead where it can. Only a hint:
// contents, sizes and results are the same either way.
namespace LargeBuffer {

// Asks for huge pages for the whole 2 MiB pages inside [data, data + bytes). Does nothing for
// a span that holds none, or where the system offers no such advice.
void adviseHugePages(const void* data, std::size_t bytes);

// Reserves room for count values (nothing is written) and gives that room the advice above, so
// the values appended next land on huge pages.
template <class T, class A>
void reserve(std::vector<T, A>& values, std::size_t count)
{
    values.reserve(count);
    adviseHugePages(values.data() + values.size(), (values.capacity() - values.size()) * sizeof(T));
}

// Memory of its own for a large array: at least bytes of zeroed pages, mapped for the caller,
// aligned on 2 MiB and advised as above when that large. Pages are only made when first
// written, so a generous size costs address space, not memory, and threads that fill their own
// parts of it fault in those parts. Throws std::bad_alloc when the system refuses it; unmap()
// gives it back at once (freed memory is not kept by the allocator).
void* map(std::size_t bytes);
void unmap(void* data, std::size_t bytes);

// An allocator for the vectors of such arrays: a room of a megabyte or more is mapped as
// above (page-aligned, so a GPU driver that reads client memory in place can take the bytes
// as they are, and never zero-filled by hand), a smaller one comes from the ordinary heap.
// resize() leaves the new values unwritten (see construct): the caller writes every one.
template <class T>
struct Allocator {
    using value_type = T;
    static constexpr std::size_t mappedFrom = std::size_t(1) << 20;

    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept {}

    T* allocate(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes >= mappedFrom)
            return static_cast<T*>(map(bytes));
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* data, std::size_t count) noexcept
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes >= mappedFrom)
            unmap(data, bytes);
        else
            std::allocator<T>().deallocate(data, count);
    }
    // A value made without arguments is left as it is (default-initialised), so that resize()
    // makes room that threads then fill in parts without a zeroing pass first: a mapped room's
    // pages are zero until written, a heap room's values are indeterminate until written.
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    friend bool operator==(const Allocator&, const Allocator<U>&) noexcept { return true; }
};

} // namespace LargeBuffer
