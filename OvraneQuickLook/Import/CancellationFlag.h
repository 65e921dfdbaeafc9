#pragma once

#include <atomic>
#include <memory>

namespace OvraneQuickLook {

// Set by the window when it closes; the readers poll it in their long loops.
using CancellationFlag = std::shared_ptr<std::atomic<bool>>;

inline bool isCancelled(const CancellationFlag& flag)
{
    return flag && flag->load(std::memory_order_relaxed);
}

} // namespace OvraneQuickLook
