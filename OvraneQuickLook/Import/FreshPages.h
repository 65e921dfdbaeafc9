#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace OvraneQuickLook {

// Asks the kernel to back the whole pages inside [data, data + bytes) at once, in one call,
// instead of one page fault per page as the buffer is first written: on a virtual machine a
// fault costs far more than the page. Only advice: a kernel that does not know it is ignored.
inline void prefaultForWriting(void* data, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace OvraneQuickLook
