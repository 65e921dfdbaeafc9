/*
 * Counts the processors in the calling thread's affinity mask, falling back to the hardware's
 * count, never below one.
 */
#include "Concurrency/ParallelFor.h"

#include <sched.h>

namespace ParallelFor {

std::size_t hardwareWorkerCount()
{
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return std::size_t(CPU_COUNT(&allowed));
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

} // namespace ParallelFor
