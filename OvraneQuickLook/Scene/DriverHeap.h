#pragma once

#include <cstddef>

namespace OvraneQuickLook::DriverHeap {

// Makes the next `bytes` of large allocations on this thread come from memory that is already
// backed: a software GL driver allocates its framebuffers, buffers and binning memory in
// ordinary memory on the drawing thread and touches it at once, and on a virtual machine a
// page fault costs far more than the page (the first frame of a large model spent a third of
// its time in them). The heap is grown once, backed in a few calls,
// handed back to the allocator, and kept rather than trimmed.
void reserve(size_t bytes);

} // namespace OvraneQuickLook::DriverHeap
