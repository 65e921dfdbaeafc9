#include "Memory/ScratchMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

// A block given back is handed to the next taker that fits in it, pages and all; one that does
// not fit gets a block of its own, and the larger of the two is the one kept.
TEST(ScratchMemory, KeepsTheLargerBlockForTheNextTaker)
{
    ScratchMemory::releaseKept();
    constexpr std::size_t mebibyte = std::size_t(1) << 20;
    std::byte* first;
    {
        ScratchMemory block(5 * mebibyte);
        ASSERT_GE(block.size(), 5 * mebibyte);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % (2 * mebibyte), 0u);
        std::memset(block.data(), 0x5a, block.size());
        first = block.data();
    }
    std::byte* larger;
    {
        ScratchMemory small(1000); // fits in the kept block
        EXPECT_EQ(small.data(), first);
        small.data()[999] = std::byte{1}; // writable whatever the system did with the pages
        ScratchMemory big(9 * mebibyte); // the kept block is taken: a new one
        EXPECT_NE(big.data(), first);
        ASSERT_GE(big.size(), 9 * mebibyte);
        larger = big.data();
        ScratchMemory moved = std::move(big);
        EXPECT_EQ(big.data(), nullptr);
        EXPECT_EQ(moved.data(), larger);
    } // both given back: the 10 MiB one stays
    {
        ScratchMemory again(9 * mebibyte);
        EXPECT_EQ(again.data(), larger);
    }
    ScratchMemory::releaseKept();
    ScratchMemory fresh(9 * mebibyte);
    ASSERT_NE(fresh.data(), nullptr);
    fresh.data()[fresh.size() - 1] = std::byte{2};
}
