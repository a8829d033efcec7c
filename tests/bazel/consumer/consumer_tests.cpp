// Every library, reached from another workspace by its installed include path.
#include "bump_arenas/allocator/arena.h"
#include "bump_arenas/allocator/bAllocator.h"
#include "bump_arenas/allocator/downBump.h"
#include "bump_arenas/cowstring/my_string.h"
#include "bump_arenas/fixture/TestFixture.h"
#include "bump_arenas/sharedref/quiet_release.h"
#include "bump_arenas/sharedref/temp_ref.h"

TEST(Consumer, GrowingArena) {
    // Built without a size, unlike the two fixed arenas below.
    bump_arenas::arena a;
    TEST_CONDITION(a.allocBytes(8, 8) != nullptr, "a block");
}
TEST(Consumer, FixedArenas) {
    bump_arenas::bAllocator up(64);
    bump_arenas::downBump down(64);
    TEST_CONDITION(up.alloc<int>(2) != nullptr, "upward block");
    TEST_CONDITION(down.alloc<int>(2) != nullptr, "downward block");
}
TEST(Consumer, SharedText) {
    bump_arenas::my_string text("ab");
    bump_arenas::my_string copy(text);
    // Index 1 is the second character, read through the copy while the original still holds the
    // text.
    TEST_EQUAL(copy.getChar(1), 'b', "shared text");
}
TEST(Consumer, Handle) {
    // The new int goes straight into the handle and is not deleted here, so freeing it is left to
    // the handle.
    bump_arenas::temp_ref<int, bump_arenas::quiet_release> handle(new int(7));
    TEST_EQUAL(*handle, 7, "shared value");
}
