// The first screen of the README, as a user would paste it: each part through its umbrella
// header and the bump_arenas names alone.
#include <bump_arenas/arenas.h>
#include <bump_arenas/fixture.h>
#include <bump_arenas/sharing.h>

#include <cstddef>
#include <memory_resource>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
struct Point {
    int x;
    int y;
};
}  // namespace

TEST(Umbrellas, Arenas) {
    bump_arenas::arena a;
    auto* name = a.create<std::string>("parser");
    // Taken after the string is made, so the figure to return to includes it.
    const std::size_t before = a.bytes_allocated();
    {
        // Opened before the resource and the vector, so both are destroyed before it ends and
        // nothing still uses the memory it frees.
        bump_arenas::arena_scope scope(a);
        bump_arenas::arena_resource<bump_arenas::arena> resource(a);
        std::pmr::vector<double> values(&resource);
        values.assign(1000, 1.5);
        TEST_LESS(before, a.bytes_allocated(), "the vector is on the arena");
    }
    TEST_EQUAL(a.bytes_allocated(), before, "back to the checkpoint: all freed");
    TEST_EQUAL(*name, std::string("parser"), "made before the checkpoint, still there");
    bump_arenas::bAllocator fixed(1 << 20);
    int* counts = fixed.alloc<int>(64);
    TEST_CONDITION(counts != nullptr && fixed.liveAllocations() == 1, "a block of the fixed arena");
    // Takes no pointer: it ends the one live allocation, and with the count at zero bytesUsed
    // falls back to 0.
    fixed.dealloc();
    TEST_EQUAL(fixed.bytesUsed(), 0u, "rewinds when nothing is live");

    bump_arenas::downBump scratch(4096);
    // One byte more than the 4096 the arena was given. The refused request leaves it usable, as
    // the Point built next shows.
    TEST_THROWS(scratch.alloc<char>(4097), std::bad_alloc, "full");
    Point* p = scratch.create<Point>(1, 2);
    TEST_EQUAL(p->y, 2, "aligned, built in place");
}

TEST(Umbrellas, Sharing) {
    bump_arenas::my_string text("abc");
    bump_arenas::my_string copy(text);
    // Both handles share "abc" until this write, which must reach only the writer.
    copy.setChar(0, 'x');
    TEST_EQUAL(text.getChar(0), 'a', "text is unchanged");
    // Valid indexes are 0 to 2, so 3 is the first one refused.
    TEST_THROWS(text.getChar(3), std::out_of_range, "past the end");

    bump_arenas::temp_ref<Point> handle(new Point{7, 8});
    bump_arenas::temp_ref<Point> other(handle);
    TEST_EQUAL(other.getr_count(), 2, "one Point, two handles");
}
