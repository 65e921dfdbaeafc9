#pragma once

#include <cstddef>

// Plain reads and writes on an open file descriptor, for the callers that hold one.
namespace DescriptorIO {

// Writes every byte, going on after interruptions and partial writes. 0 when all went out,
// else the errno of the failure (EIO when the system accepts nothing).
int writeAll(int descriptor, const void* data, std::size_t size);

} // namespace DescriptorIO
