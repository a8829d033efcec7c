/*
 * Checks an arena that hands out blocks from the end of its buffer down to the base, by comparing
 * returned addresses, the cursor and bytesUsed with byte counts worked out by hand. Each test
 * builds its own arenas, so no state passes between tests. Positions are measured back from the
 * buffer's end, which makes an expected value the running sum of the sizes requested so far.
 * Refused requests must throw std::bad_alloc and leave that sum as it was.
 */
#include "benchmark/downBump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>

namespace {

static_assert(!std::is_copy_constructible_v<downBump> && !std::is_copy_assignable_v<downBump> &&
                  !std::is_move_constructible_v<downBump> && !std::is_move_assignable_v<downBump>,
              "two arenas must never release the same buffer");

// Distance of a block from the end of the buffer, where the arena starts carving.
std::uint64_t offsetFromEnd(const downBump& arena, const void* block) {
    // The block must lie in this arena's buffer or one past its end, since subtracting pointers
    // into different arrays is undefined.
    const unsigned char* end = arena.bufferStart() + arena.bufferSize();
    return static_cast<std::uint64_t>(end - static_cast<const unsigned char*>(block));
}

TEST(DownBump, BlocksAreCarvedDownwardEndToEnd) {
    downBump arena(1024);
    // Each distance adds the new size to the last one: 4, 4 + 8 = 12, 12 + 3 = 15, 15 + 4 = 19.
    EXPECT_EQ(offsetFromEnd(arena, arena.alloc<int>(1)), 4u);
    EXPECT_EQ(offsetFromEnd(arena, arena.alloc<double>(1)), 12u);
    EXPECT_EQ(offsetFromEnd(arena, arena.alloc<char>(3)), 15u);
    EXPECT_EQ(offsetFromEnd(arena, arena.alloc<int>(1)), 19u);  // no padding to int alignment

    downBump ints(1024);
    for (int i = 0; i < 100; ++i) {
        ints.alloc<int>(1);
    }
    EXPECT_EQ(ints.bytesUsed(), 400u);
}

TEST(DownBump, FillsExactlyToBaseThenThrows) {
    downBump arena(1024);
    char* last = nullptr;
    // 64 blocks of 16 bytes are exactly 1024, so the last one starts at the base and not even one
    // byte is left.
    for (int i = 0; i < 64; ++i) {
        last = arena.alloc<char>(16);
    }
    EXPECT_EQ(static_cast<const void*>(last), arena.bufferStart());
    EXPECT_THROW(arena.alloc<char>(16), std::bad_alloc);
    EXPECT_THROW(arena.alloc<char>(1), std::bad_alloc);
    EXPECT_EQ(arena.cursor(), arena.bufferStart());

    downBump whole(1024);
    EXPECT_EQ(static_cast<const void*>(whole.alloc<char>(1024)), whole.bufferStart());
    EXPECT_THROW(whole.alloc<int>(1), std::bad_alloc);
    EXPECT_EQ(static_cast<const void*>(whole.alloc<int>(0)), whole.bufferStart());  // 0 still fits
}

TEST(DownBump, RefusalLeavesTheArenaUnchangedAndUsable) {
    downBump arena(64);
    arena.alloc<double>(4);
    const unsigned char* before = arena.cursor();
    EXPECT_THROW(arena.alloc<double>(5), std::bad_alloc);  // 40 > 32 left
    EXPECT_EQ(arena.cursor(), before);
    // The 32 bytes left before the refusal can still be taken, which brings the total to 64.
    EXPECT_EQ(offsetFromEnd(arena, arena.alloc<double>(4)), 64u);
}

TEST(DownBump, ZeroCountReturnsTheCursorAndMovesNothing) {
    downBump arena(32);
    arena.alloc<int>(3);
    const unsigned char* before = arena.cursor();
    EXPECT_EQ(static_cast<const void*>(arena.alloc<int>(0)), before);
    EXPECT_EQ(static_cast<const void*>(arena.alloc<double>(0)), before);
    EXPECT_EQ(arena.cursor(), before);
}

TEST(DownBump, ResetStartsAgainFromTheEnd) {
    downBump arena(1024);
    int* first = arena.alloc<int>(1);
    arena.alloc<char>(1000);
    arena.reset();
    EXPECT_EQ(arena.bytesUsed(), 0u);
    // The same address comes back because the cursor is at the end again, not 1004 bytes below it.
    EXPECT_EQ(arena.alloc<int>(1), first);
    EXPECT_EQ(offsetFromEnd(arena, first), 4u);
}

// Counts whose byte size passes 2^64. The last two wrap to a small product that would
// fit if the size were multiplied out before the check.
TEST(DownBump, CountsWhoseByteSizeOverflowAreRefused) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    downBump arena(1024);
    // For char the size is 2^64 - 1, which does not wrap and is simply too large.
    EXPECT_THROW(arena.alloc<char>(max), std::bad_alloc);
    EXPECT_THROW(arena.alloc<int>(max), std::bad_alloc);
    // max / 4 + 2 is 2^62 + 1, and four times that is 2^64 + 4.
    EXPECT_THROW(arena.alloc<int>(max / 4 + 2), std::bad_alloc);     // wraps to 4 bytes
    EXPECT_THROW(arena.alloc<double>(max / 8 + 2), std::bad_alloc);  // wraps to 8 bytes
    EXPECT_EQ(arena.bytesUsed(), 0u);
}

}  // namespace
