#include "Concurrency/ParallelFor.h"
#include "Concurrency/WorkPools.h"
#include "Memory/LargeArray.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

// Every item runs exactly once, each on a worker numbered below the count in use, and every
// thread is done when run() returns.
TEST(ParallelFor, EachItemOnceOnNumberedWorkers)
{
    for (const std::size_t items : {0u, 1u, 3u, 1000u}) {
        const std::size_t workers = ParallelFor::workerCount(items, 4);
        std::vector<std::atomic<int>> runs(items);
        std::vector<std::atomic<int>> busy(4);
        std::vector<std::thread::id> threads(items);
        ParallelFor::run(items, 4, [&](std::size_t item, std::size_t worker) {
            ASSERT_LT(worker, workers);
            EXPECT_EQ(busy[worker].fetch_add(1), 0); // one worker number is one thread at a time
            ++runs[item];
            threads[item] = std::this_thread::get_id();
            --busy[worker];
        });
        for (std::size_t i = 0; i < items; ++i)
            EXPECT_EQ(runs[i].load(), 1) << i;
        if (items == 1) {
            EXPECT_EQ(threads[0], std::this_thread::get_id()); // a single item runs on the caller's thread
        }
        EXPECT_LE(std::set<std::thread::id>(threads.begin(), threads.end()).size(), workers);
    }
    EXPECT_GE(ParallelFor::hardwareWorkerCount(), 1u);

    // A failing item stops the handing out and its exception reaches the caller, after the join.
    // The thread that runs item 5 may be held back by the system at any point: later items wait
    // until it has begun to fail, then take a millisecond each, so that the others cannot run
    // through every item before the failure has stopped the loop (they would need half a minute, and
    // ten thousand would take them seconds).
    std::atomic<int> started{0};
    std::atomic<bool> failing{false};
    EXPECT_THROW(ParallelFor::run(100'000, 4,
                                  [&](std::size_t item, std::size_t) {
                                      ++started;
                                      if (item == 5) {
                                          failing = true;
                                          throw std::runtime_error("item 5");
                                      }
                                      if (item < 5)
                                          return;
                                      while (!failing)
                                          std::this_thread::yield();
                                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                  }),
                 std::runtime_error);
    EXPECT_LT(started.load(), 10'000);
}

// The loop on idle pool threads ends though the pool drops the helpers it was handed before
// they start, as it does when the application clears the pool's queue at quit.
TEST(ParallelFor, IdlePoolLoopEndsWhenThePoolDropsItsHelpers)
{
    QThreadPool& pool = WorkPools::general();
    for (int round = 0; round < 200; ++round) {
        // Threads of the pool waiting for work, so the helpers are queued for them to take.
        for (int i = 0; i < 4; ++i)
            pool.start([] {});
        pool.waitForDone();
        auto done = std::make_shared<std::promise<std::size_t>>();
        std::future<std::size_t> ran = done->get_future();
        std::thread caller([done, &pool] {
            std::atomic<std::size_t> items{0};
            ParallelFor::runOnIdlePoolThreads(64, [&](std::size_t item) {
                if (item == 0)
                    pool.clear();
                ++items;
            });
            done->set_value(items.load());
        });
        if (ran.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            caller.detach(); // stuck for good: the process ends with it
            FAIL() << "the loop waits for helpers the pool dropped (round " << round << ")";
        }
        caller.join();
        EXPECT_EQ(ran.get(), 64u);
    }
}

// Large arrays start zeroed (only what is written takes memory) and move without copying.
TEST(LargeArray, ZeroedMovableAndAligned)
{
    LargeArray<std::uint64_t> big(std::size_t(5) << 20); // 40 MiB: mapped on 2 MiB boundaries
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big.data()) % (std::uintptr_t(2) << 20), 0u);
    EXPECT_EQ(big[0], 0u);
    EXPECT_EQ(big[big.size() - 1], 0u);
    big[12345] = 7;
    LargeArray<std::uint64_t> moved = std::move(big);
    EXPECT_EQ(big.data(), nullptr);
    EXPECT_EQ(moved[12345], 7u);
    LargeArray<std::uint32_t> small(3);
    small[2] = 1;
    EXPECT_EQ(small[0] + small[1] + small[2], 1u);
    EXPECT_EQ(LargeArray<int>(0).data(), nullptr);
}
