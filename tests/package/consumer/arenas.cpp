// The installed arenas in client code: a standard container on each, through both adaptors.
#include <bump_arenas/allocator/arena.h>
#include <bump_arenas/allocator/arena_allocator.h>
#include <bump_arenas/allocator/arena_resource.h>
#include <bump_arenas/allocator/arena_scope.h>
#include <bump_arenas/allocator/bAllocator.h>
#include <bump_arenas/allocator/downBump.h>
#include <bump_arenas/fixture/TestFixture.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory_resource>
#include <string>
#include <utility>
#include <vector>

TEST(Consumer, ContainersOnBothArenas) {
    bump_arenas::bAllocator up(4096);
    {
        // Declared before the vector, so it is destroyed after it and is still there when the
        // vector returns its memory.
        bump_arenas::arena_resource<bump_arenas::bAllocator> resource(up);
        std::pmr::vector<double> values(&resource);
        // 100 doubles of 8 bytes give the 800 checked below; bytesUsed may be higher.
        values.assign(100, 1.5);
        TEST_CONDITION(values.back() == 1.5 && up.bytesUsed() >= 800, "a pmr vector on bAllocator");
    }
    TEST_CONDITION(up.bytesUsed() == 0, "the vector gave all back and the arena rewound");

    bump_arenas::downBump down(4096);
    std::map<int, int, std::less<int>, bump_arenas::arena_allocator<std::pair<const int, int>, bump_arenas::downBump>>
        squares(down);
    for (int i = 0; i < 10; ++i) {
        squares[i] = i * i;
    }
    TEST_CONDITION(squares.at(9) == 81 && down.bytesUsed() > 0, "a std::map on downBump");
    double* aligned = down.allocAligned<double>(1);
    TEST_CONDITION(reinterpret_cast<std::uintptr_t>(aligned) % alignof(double) == 0, "an aligned block");
}

TEST(Consumer, TheGrowingArena) {
    bump_arenas::arena a;
    // The arguments select the count and character constructor: 100 times 'n', as the size check
    // at the end confirms.
    auto* name = a.create<std::string>(std::size_t{100}, 'n');  // destroyed by the arena
    {
        // Must precede the vector: locals die in reverse order, so the vector is gone before the
        // scope ends. The string was made earlier and survives.
        bump_arenas::arena_scope scope(a);
        std::vector<int, bump_arenas::arena_allocator<int, bump_arenas::arena>> numbers(a);
        numbers.assign(10000, 7);  // past the first chunk
        TEST_CONDITION(a.chunk_count() > 1 && numbers.back() == 7, "a vector on the growing arena");
    }
    // The 10000 ints take far more than 200 bytes, so this bound fails if their memory stays
    // counted after the scope.
    TEST_CONDITION(name->size() == 100 && a.bytes_allocated() < 200, "the scope freed what it held");
}
