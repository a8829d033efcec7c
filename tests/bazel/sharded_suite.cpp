// Ten tests in two groups, so that every one of four shards gets some and none gets all.
#include "bump_arenas/allocator/arena.h"
#include "bump_arenas/fixture/TestFixture.h"

#include <string>

namespace {

// Fills one array and adds it up, giving count * (count - 1) / 2: for 10, 10 * 9 / 2 = 45. A
// negative count would become a huge size in the cast.
int SumOfBlocks(int count) {
    bump_arenas::arena a;
    int* values = a.allocAligned<int>(static_cast<std::size_t>(count));
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        values[i] = i;
        sum += values[i];
    }
    return sum;
}

}  // namespace

TEST(Arena, SumsTen) {
    TEST_EQUAL(SumOfBlocks(10), 45, "sum of 0..9");
}
TEST(Arena, SumsHundred) {
    TEST_EQUAL(SumOfBlocks(100), 4950, "sum of 0..99");
}
TEST(Arena, SumsNone) {
    // The loop never runs, so the pointer from a request for zero ints is not dereferenced.
    TEST_EQUAL(SumOfBlocks(0), 0, "empty sum");
}
TEST(Arena, MakesStrings) {
    bump_arenas::arena a;
    auto* text = a.create<std::string>(40, 'x');
    TEST_EQUAL(text->size(), 40U, "a string in the arena");
}
TEST(Arena, Resets) {
    bump_arenas::arena a;
    // Gives reset something to clear; a fresh arena could report 0 anyway.
    a.allocBytes(100, 8);
    a.reset();
    TEST_EQUAL(a.bytes_allocated(), 0U, "nothing allocated after reset");
}
TEST(Text, Appends) {
    TEST_EQUAL(std::string("ab") + "c", std::string("abc"), "append");
}
TEST(Text, Compares) {
    // The first characters decide, not the lengths.
    TEST_LESS(std::string("ab"), std::string("b"), "order");
}
TEST(Text, Finds) {
    TEST_EQUAL(std::string("bump").find('m'), 2U, "position");
}
TEST(Text, Empties) {
    TEST_CONDITION(std::string().empty(), "empty");
}
#if defined(SUITE_WITH_A_FAILURE)
// Takes the place of Sizes, so the total stays ten in either build.
TEST(Text, FailsOnPurpose) {
    TEST_EQUAL(std::string("left"), std::string("right"), "planted failure");
}
#else
TEST(Text, Sizes) {
    TEST_EQUAL(std::string("four").size(), 4U, "size");
}
#endif
