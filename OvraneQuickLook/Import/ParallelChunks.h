#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace OvraneQuickLook::ParallelChunks {

// How many chunks of at least `minimum` items split `count` items, one per processor at most.
inline size_t chunkCount(size_t count, size_t minimum)
{
    const size_t processors = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 16);
    return std::clamp<size_t>(count / std::max<size_t>(minimum, 1), 1, processors);
}

// Calls body(chunk, begin, end) for `chunks` near-equal ranges of [0, count), each on its own
// thread (the first on the caller's), and returns when all are done. The body must not throw.
template <typename Body>
void run(size_t count, size_t chunks, const Body& body)
{
    const auto range = [&](size_t chunk) { return std::pair{count * chunk / chunks, count * (chunk + 1) / chunks}; };
    std::vector<std::jthread> threads;
    threads.reserve(chunks - 1);
    for (size_t chunk = 1; chunk < chunks; ++chunk)
        threads.emplace_back([&body, range, chunk] {
            const auto [begin, end] = range(chunk);
            body(chunk, begin, end);
        });
    const auto [begin, end] = range(0);
    body(size_t(0), begin, end);
}

} // namespace OvraneQuickLook::ParallelChunks
