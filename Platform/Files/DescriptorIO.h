#pragma once

#include <cstddef>

// Plain reads and writes on an open file descriptor, for the callers that hold one.
namespace DescriptorIO {

// Writes every byte, going on after interruptions and partial writes. 0 when all went out,
// else the errno of the failure (EIO when the system accepts nothing).
int writeAll(int descriptor, const void* data, std::size_t size);

// The same on a socket, where a peer that went away gives EPIPE rather than SIGPIPE.
int sendAll(int socket, const void* data, std::size_t size);

// Reads exactly size bytes, going on after interruptions and partial reads; false when the
// input ends or fails first.
bool readAll(int descriptor, void* data, std::size_t size);

} // namespace DescriptorIO
