#pragma once

#include <cstddef>
#include <memory>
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
template <class T>
void reserve(std::vector<T>& values, std::size_t count)
{
    values.reserve(count);
    adviseHugePages(values.data() + values.size(), (values.capacity() - values.size()) * sizeof(T));
}

// An array of count values left unwritten (for plain values: their contents are undefined until
// written), with the advice above. Nothing touches its pages before the caller does, so a
// buffer filled by several threads is also faulted in by them, not first zeroed by one.
template <class T>
std::unique_ptr<T[]> allocate(std::size_t count)
{
    auto values = std::make_unique_for_overwrite<T[]>(count);
    adviseHugePages(values.get(), count * sizeof(T));
    return values;
}

} // namespace LargeBuffer
