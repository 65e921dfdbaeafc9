#include "Files/DescriptorIO.h"

#include <cerrno>

#include <unistd.h>

namespace DescriptorIO {

int writeAll(int descriptor, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = ::write(descriptor, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return errno;
        if (wrote == 0)
            return EIO;
        done += std::size_t(wrote);
    }
    return 0;
}

} // namespace DescriptorIO
