#pragma once

#include "Concurrency/WorkPools.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

// Runs the items of a loop on several threads: the caller's and up to workerCount - 1 more,
// started for the call and joined before it returns, so no thread outlives it. Items are
// handed out one at a time, in increasing order, to whichever thread is free; body(item,
// worker) receives the item and the number of the thread running it (below the count it was
// given), so scratch space can be kept per worker. Which thread runs which item varies from
// run to run: a result that must not vary is written per item and combined in item order.
// When the body throws, no further item is handed out, and once every thread is joined the
// first exception is thrown again to the caller.
namespace ParallelFor {

// The threads worth running: the processors this process may run on (a narrower affinity, as
// under taskset or a container's CPU set, counts), at least 1.
std::size_t hardwareWorkerCount();

// The threads run() would use for itemCount items with at most workerLimit threads.
inline std::size_t workerCount(std::size_t itemCount, std::size_t workerLimit = hardwareWorkerCount())
{
    return std::max<std::size_t>(1, std::min(itemCount, workerLimit));
}

template <class Body>
void run(std::size_t itemCount, std::size_t workerLimit, Body&& body)
{
    const std::size_t workers = workerCount(itemCount, workerLimit);
    if (workers <= 1) {
        for (std::size_t i = 0; i < itemCount; ++i)
            body(i, std::size_t(0));
        return;
    }
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto work = [&](std::size_t worker) {
        try {
            for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < itemCount;
                 i = next.fetch_add(1, std::memory_order_relaxed))
                body(i, worker);
        } catch (...) {
            next.store(itemCount, std::memory_order_relaxed);
            const std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    for (std::size_t w = 1; w < workers; ++w) {
        try {
            threads.emplace_back(work, w);
        } catch (...) {
            break; // no more threads to be had: the ones running (the caller's at least) do the rest
        }
    }
    work(0);
    for (std::thread& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

template <class Body>
void run(std::size_t itemCount, Body&& body)
{
    run(itemCount, hardwareWorkerCount(), std::forward<Body>(body));
}

// The same loop on the calling thread and on whichever threads of the process's pool are idle
// at the call (none is waited for, so a busy pool, or a call from inside it, cannot stall):
// no thread is made for the call, which counts when calls are short and frequent.
// A helper handed to the pool may never run (the pool's queue is cleared as the application
// quits) or run only after the caller is done: the caller waits only for the helpers that joined
// the loop before it finished its own share, and a later helper leaves without touching it.
template <class Body>
void runOnIdlePoolThreads(std::size_t count, Body&& body)
{
    struct Loop {
        std::atomic<std::size_t> next{0};
        std::size_t count = 0;
        std::mutex mutex;
        std::condition_variable finished;
        int running = 0;
        bool closed = false;
        std::exception_ptr failure;
        std::remove_reference_t<Body>* body = nullptr;

        void work()
        {
            try {
                for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
                    (*body)(i);
            } catch (...) {
                next.store(count, std::memory_order_relaxed);
                const std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    const auto loop = std::make_shared<Loop>();
    loop->count = count;
    loop->body = &body;
    QThreadPool* pool = &WorkPools::general();
    const std::size_t helpers = std::min<std::size_t>(count, hardwareWorkerCount()) - 1;
    for (std::size_t h = 0; h < helpers && count > 0; ++h) {
        const bool started = pool->tryStart([loop] {
            {
                const std::lock_guard lock(loop->mutex);
                if (loop->closed)
                    return;
                ++loop->running;
            }
            loop->work();
            const std::lock_guard lock(loop->mutex);
            --loop->running;
            loop->finished.notify_all();
        });
        if (!started)
            break;
    }
    loop->work();
    std::unique_lock lock(loop->mutex);
    loop->closed = true;
    loop->finished.wait(lock, [&] { return loop->running == 0; });
    if (loop->failure)
        std::rethrow_exception(loop->failure);
}

} // namespace ParallelFor
