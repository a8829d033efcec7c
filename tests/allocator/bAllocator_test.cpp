/*
 * Pins down the visible behaviour of a bump arena: a cursor that moves on by the byte size of each
 * granted request, a count of live allocations, and a rewind to the start of the buffer once that
 * count falls to zero. Arenas are local to each test, so no state passes between tests. The usual
 * path fills an arena until a request is refused, ends allocations through dealloc or reset, then
 * allocates again to see where the cursor stands. The expected offsets rely on a 4-byte int and an
 * 8-byte double.
 */
#include "allocator/bAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>

namespace {

// The block must point into this arena's own buffer, because subtracting pointers from different
// arrays is undefined. A negative difference would become a huge unsigned number and fail the
// comparison.
std::uint64_t offsetOf(const bAllocator& arena, const void* block) {
    return static_cast<std::uint64_t>(static_cast<const unsigned char*>(block) - arena.bufferStart());
}

TEST(BAllocator, FitsUpToAndIncludingTheExactEnd) {
    bAllocator arena(16);
    // Three ints take 12 bytes, so the four chars that follow bring the cursor to exactly 16.
    EXPECT_NE(arena.alloc<int>(3), nullptr);
    EXPECT_NE(arena.alloc<char>(4), nullptr);  // ends exactly at the end of the buffer
    EXPECT_EQ(arena.bytesUsed(), 16u);
    EXPECT_EQ(arena.alloc<char>(1), nullptr);
    EXPECT_EQ(arena.bytesUsed(), 16u);
    EXPECT_EQ(arena.liveAllocations(), 2u);
}

TEST(BAllocator, BlocksLieEndToEndWithoutAlignment) {
    bAllocator arena(32);
    // These sizes keep each block aligned by chance (2 * 4 = 8, then 8 + 8 = 16), so only the
    // second arena below can tell packed blocks from padded ones.
    int* x = arena.alloc<int>(2);
    char* y = arena.alloc<char>(8);
    double* z = arena.alloc<double>(1);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(offsetOf(arena, x), 0u);
    EXPECT_EQ(offsetOf(arena, y), 8u);
    EXPECT_EQ(offsetOf(arena, z), 16u);

    bAllocator odd(16);
    ASSERT_NE(odd.alloc<char>(3), nullptr);
    EXPECT_EQ(offsetOf(odd, odd.alloc<int>(1)), 3u);  // no padding to int alignment
}

TEST(BAllocator, RefusalChangesNothingAndASmallerRequestStillFits) {
    bAllocator arena(1024);
    ASSERT_NE(arena.alloc<int>(10), nullptr);
    // 40 of the 1024 bytes are in use, so 2000 cannot fit. The int allocated at the end must land
    // at 40, which shows that the refusal did not move the cursor.
    EXPECT_EQ(arena.alloc<char>(2000), nullptr);
    EXPECT_EQ(arena.bytesUsed(), 40u);
    EXPECT_EQ(arena.liveAllocations(), 1u);
    EXPECT_EQ(offsetOf(arena, arena.alloc<int>(1)), 40u);
}

TEST(BAllocator, RewindsOnlyWhenTheLastLiveAllocationEnds) {
    bAllocator arena(32);
    ASSERT_NE(arena.alloc<int>(3), nullptr);
    ASSERT_NE(arena.alloc<char>(4), nullptr);
    EXPECT_EQ(arena.alloc<int>(6), nullptr);  // 16 + 24 > 32
    // dealloc takes no pointer, so it can only lower the count. With one allocation still live,
    // all 16 bytes stay in use.
    arena.dealloc();
    EXPECT_EQ(arena.bytesUsed(), 16u);
    arena.dealloc();
    EXPECT_EQ(arena.bytesUsed(), 0u);
    // The same 24 bytes that were refused above now fit, because the cursor is back at 0.
    int* z = arena.alloc<int>(6);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(offsetOf(arena, z), 0u);
}

TEST(BAllocator, ThreeLiveThenTwoDeallocsKeepsTheCursor) {
    bAllocator arena(64);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(arena.alloc<int>(1), nullptr);
    }
    arena.dealloc();
    arena.dealloc();
    EXPECT_EQ(arena.liveAllocations(), 1u);
    EXPECT_EQ(arena.bytesUsed(), 12u);
    arena.dealloc();
    EXPECT_EQ(arena.bytesUsed(), 0u);
}

TEST(BAllocator, ResetEndsEveryLiveAllocationAtOnce) {
    bAllocator arena(32);
    ASSERT_NE(arena.alloc<int>(3), nullptr);
    ASSERT_NE(arena.alloc<char>(4), nullptr);
    EXPECT_EQ(arena.alloc<int>(6), nullptr);
    arena.reset();
    EXPECT_EQ(arena.liveAllocations(), 0u);
    EXPECT_EQ(arena.bytesUsed(), 0u);
    int* z = arena.alloc<int>(6);  // the whole buffer again
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(offsetOf(arena, z), 0u);
    arena.reset();
    arena.reset();  // on an empty arena it changes nothing
    // A count that dropped below zero here would wrap to a huge unsigned value, and the next check
    // would catch it.
    arena.dealloc();
    EXPECT_EQ(arena.liveAllocations(), 0u);
    EXPECT_EQ(offsetOf(arena, arena.alloc<char>(1)), 0u);
}

// The adaptors' inline path keeps dealloc's rule exactly: the cursor stays while anything is
// live, the last one rewinds, and extra calls are ignored.
TEST(BAllocator, DeallocInlineFollowsDeallocsRule) {
    bAllocator arena(64);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(arena.alloc<int>(1), nullptr);
    }
    arena.deallocInline();
    arena.deallocInline();
    EXPECT_EQ(arena.liveAllocations(), 1u);
    EXPECT_EQ(arena.bytesUsed(), 12u);
    arena.deallocInline();
    EXPECT_EQ(arena.bytesUsed(), 0u);
    arena.deallocInline();
    EXPECT_EQ(arena.liveAllocations(), 0u);
    EXPECT_EQ(offsetOf(arena, arena.alloc<int>(1)), 0u);
}

TEST(BAllocator, DeallocWithNothingLiveIsIgnored) {
    bAllocator arena(8);
    arena.dealloc();
    arena.dealloc();
    EXPECT_EQ(arena.liveAllocations(), 0u);
    EXPECT_EQ(offsetOf(arena, arena.alloc<int>(1)), 0u);
    EXPECT_EQ(arena.liveAllocations(), 1u);  // the count never went below zero
}

TEST(BAllocator, RefusedRequestOwesNoDealloc) {
    bAllocator arena(8);
    ASSERT_NE(arena.alloc<int>(1), nullptr);
    // 4 + 8 = 12 bytes exceeds the capacity of 8. Had this refusal been counted as live, the
    // single dealloc below would leave the count at 1 and the cursor at 4.
    EXPECT_EQ(arena.alloc<int>(2), nullptr);
    arena.dealloc();
    EXPECT_EQ(arena.bytesUsed(), 0u);
    EXPECT_EQ(arena.liveAllocations(), 0u);
}

TEST(BAllocator, ZeroCountReturnsTheCursorAndCountsAsLive) {
    bAllocator arena(16);
    ASSERT_NE(arena.alloc<int>(1), nullptr);
    // An empty block takes no bytes, so its address is also where the next block would start. It
    // still needs its own dealloc before the arena can rewind.
    char* empty = arena.alloc<char>(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(offsetOf(arena, empty), 4u);
    EXPECT_EQ(arena.liveAllocations(), 2u);
    arena.dealloc();
    EXPECT_EQ(arena.bytesUsed(), 4u);
    arena.dealloc();
    EXPECT_EQ(arena.bytesUsed(), 0u);
}

TEST(BAllocator, CountsWhoseByteSizeOverflowAreRefused) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    bAllocator arena(64);
    ASSERT_NE(arena.alloc<char>(4), nullptr);
    // Each of these wraps to a small byte size if multiplied naively.
    EXPECT_EQ(arena.alloc<int>(kMax), nullptr);
    EXPECT_EQ(arena.alloc<int>(kMax / 4 + 2), nullptr);  // 8 bytes after wrapping
    // kMax / 8 is 2^61 - 1, so the count is 2^61 + 1 and its size 2^64 + 8, which wraps to 8 bytes
    // and would seem to fit.
    EXPECT_EQ(arena.alloc<double>(kMax / 8 + 2), nullptr);
    // One-byte elements cannot overflow the multiplication, but adding kMax to the 4 bytes in use
    // wraps to 3. The bounds check has to survive that sum as well.
    EXPECT_EQ(arena.alloc<char>(kMax), nullptr);
    EXPECT_EQ(arena.bytesUsed(), 4u);
    EXPECT_EQ(arena.liveAllocations(), 1u);
}

TEST(BAllocator, CapacityZeroServesOnlyEmptyRequests) {
    bAllocator arena(0);  // glibc answers malloc(0) with a unique pointer
    EXPECT_EQ(arena.alloc<char>(1), nullptr);
    EXPECT_EQ(arena.alloc<int>(1), nullptr);
    EXPECT_NE(arena.alloc<double>(0), nullptr);
    EXPECT_EQ(arena.liveAllocations(), 1u);
}

TEST(BAllocator, ConstructorThrowsWhenTheHeapRefuses) {
    // No heap can supply this many bytes, so construction must fail with an exception instead of
    // yielding an arena without a buffer.
    EXPECT_THROW(bAllocator{std::numeric_limits<std::uint64_t>::max()}, std::bad_alloc);
}

}  // namespace
