#pragma once

#include <benchmark/benchmark.h>

#include <climits>
#include <malloc.h>

// The two footings a reader is measured on, the same for ours and for the peer in one run:
//  - fresh: every large allocation is new memory from the system, faulted in as it is first
//    written, and given back when freed (the allocator keeps nothing between iterations);
//  - warm: the allocator takes everything from its heap and keeps what is freed, so that the
//    next iteration finds its buffers already faulted in; one untimed call warms it first.
// Whether glibc keeps or trims a freed heap otherwise depends on the sizes and the order of
// earlier calls, which would decide a peer's time by chance. The condition is the benchmark's
// second argument (0 fresh, 1 warm); memory the reader maps for itself stays its own.
namespace MemoryCondition {

inline bool isWarm(const benchmark::State& state) { return state.range(1) != 0; }

inline void set(bool warm)
{
    if (warm) {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, INT_MAX);
    } else {
        mallopt(M_MMAP_MAX, 65536);
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        malloc_trim(0);
    }
}

// Sets the benchmark's condition; when warm, calls body once, untimed, so that the heap holds
// what the timed calls will take again.
template <class Body>
void prepare(benchmark::State& state, Body&& body)
{
    set(isWarm(state));
    if (isWarm(state))
        body();
}

// Registers the sizes given, each under both conditions, side by side.
inline void bothConditions(benchmark::internal::Benchmark* b, std::initializer_list<std::int64_t> sizes)
{
    for (const std::int64_t size : sizes)
        for (const std::int64_t warm : {0, 1})
            b->Args({size, warm});
}

} // namespace MemoryCondition
