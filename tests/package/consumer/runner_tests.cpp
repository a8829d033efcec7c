// The installed test framework in a test program of a project's own: no main here, it
// comes from fixture_main.
#include <bump_arenas/fixture/TestFixture.h>

#include <stdexcept>

TEST(ConsumerRunner, ValueChecks) {
    TEST_EQUAL(2 + 2, 4, "sum");
    TEST_LESS(1, 2, "order");
    TEST_THROWS(throw std::out_of_range("x"), std::logic_error, "a base type");
}

FIXTURE_TEST(ConsumerRunner, PrefixedForms) {
    FIXTURE_NOT_EQUAL(1, 2, "differ");
    FIXTURE_NOTHROW(static_cast<void>(0), "nothing thrown");
}
