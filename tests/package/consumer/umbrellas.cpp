// The first screen of the README, as a user would paste it: each part through its umbrella
// header and the bump_arenas names alone.
#include <bump_arenas/arenas.h>
#include <bump_arenas/fixture.h>
#include <bump_arenas/sharing.h>

#include <memory_resource>
#include <stdexcept>
#include <vector>

namespace {
struct Point {
    int x;
    int y;
};
}  // namespace

TEST(Umbrellas, Arenas) {
    bump_arenas::bAllocator arena(1 << 20);
    {
        bump_arenas::arena_resource<bump_arenas::bAllocator> resource(arena);
        std::pmr::vector<double> values(&resource);
        values.assign(1000, 1.5);
    }
    TEST_EQUAL(arena.bytesUsed(), 0u, "all given back: the arena has rewound");
    int* counts = arena.alloc<int>(64);
    Point* p = arena.create<Point>(1, 2);
    TEST_CONDITION(counts != nullptr && p != nullptr && p->y == 2, "blocks from the arena");
    bump_arenas::downBump scratch(4096);
    TEST_THROWS(scratch.alloc<char>(4097), std::bad_alloc, "full");
    scratch.reset();
    TEST_EQUAL(scratch.bytesUsed(), 0u, "all of it free again");
}

TEST(Umbrellas, Sharing) {
    bump_arenas::my_string text("abc");
    bump_arenas::my_string copy(text);
    copy.setChar(0, 'x');
    TEST_EQUAL(text.getChar(0), 'a', "text is unchanged");
    TEST_THROWS(text.getChar(3), std::out_of_range, "past the end");

    bump_arenas::temp_ref<Point> handle(new Point{7, 8});
    bump_arenas::temp_ref<Point> other(handle);
    TEST_EQUAL(other.getr_count(), 2, "one Point, two handles");
}
