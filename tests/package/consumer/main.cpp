// Uses the installed libraries the way a client would: a self-registering test over the
// arena, the copy-on-write string and the shared handle. Exits 0 when all of it holds.
#include <bump_arenas/allocator/bAllocator.h>
#include <bump_arenas/cowstring/my_string.h>
#include <bump_arenas/fixture/TestFixture.h>
#include <bump_arenas/sharedref/temp_ref.h>

namespace {
struct Point {
    int x;
};
}  // namespace

TEST(Consumer, InstalledPackageWorks) {
    bAllocator arena(16);
    int* block = arena.alloc<int>(4);
    TEST_CONDITION(block != nullptr, "16 bytes fit");
    TEST_CONDITION(arena.alloc<char>(1) == nullptr, "the arena is full");

    my_string text("abc");
    my_string copy(text);
    copy.setChar(0, 'x');
    TEST_CONDITION(text.getChar(0) == 'a' && copy.getChar(0) == 'x', "copy before write");

    temp_ref<Point> handle(new Point{7});
    temp_ref<Point> other(handle);
    TEST_CONDITION(other.getr_count() == 2 && other->x == 7, "one share");
}

int main() {
    return TestFixture::ExecuteAllTests(nullptr, nullptr, TestFixture::Normal) ? 0 : 1;
}
