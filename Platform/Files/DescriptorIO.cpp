/*
 * Transfers whole buffers through calls that may move only part of them, continuing from the point
 * reached and retrying when a signal interrupts. Writing and sending share one loop and answer 0
 * or an errno value. Reading answers only whether every byte came.
 */
#include "Files/DescriptorIO.h"

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace DescriptorIO {

namespace {

template <class Write>
int writeEvery(Write&& write, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = write(bytes + done, size - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return errno;
        // Without progress the loop would not end, so zero becomes an error.
        if (wrote == 0)
            return EIO;
        done += std::size_t(wrote);
    }
    return 0;
}

} // namespace

int writeAll(int descriptor, const void* data, std::size_t size)
{
    return writeEvery([descriptor](const char* bytes, std::size_t n) { return ::write(descriptor, bytes, n); }, data, size);
}

int sendAll(int socket, const void* data, std::size_t size)
{
    // MSG_NOSIGNAL turns a closed peer into an EPIPE result instead of a SIGPIPE, which by default
    // ends the process.
    return writeEvery([socket](const char* bytes, std::size_t n) { return ::send(socket, bytes, n, MSG_NOSIGNAL); }, data, size);
}

bool readAll(int descriptor, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t got = ::read(descriptor, bytes + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        // End of input before `size` bytes fails too, with the bytes read so far left in `data`.
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

} // namespace DescriptorIO
