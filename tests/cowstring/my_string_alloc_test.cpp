// Runs with the failing operator new of failing_new.cpp: shows what my_string allocates,
// and that a failed allocation changes nothing and leaks nothing.
#include "cowstring/my_string.h"
#include "tests/cowstring/failing_new.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace {

std::string shown(const my_string& s) {
    std::ostringstream out;
    s.print(out);
    return out.str();
}

// Runs `f` with the n-th allocation from now failing; true when it threw std::bad_alloc.
template <typename F>
bool failsWithBadAlloc(std::uint64_t n, F&& f) {
    failing_new::failAt(n);
    bool failed = false;
    try {
        f();
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    failing_new::failAt(0);
    return failed;
}

TEST(CowStringAllocation, AFailedCopyBeforeWriteKeepsTheOldShare) {
    for (std::uint64_t n : {1u, 2u}) {  // the new buffer, then the new counter
        SCOPED_TRACE(n);
        my_string a("Hello world");
        my_string b(a);
        const std::int64_t before = failing_new::live();
        EXPECT_TRUE(failsWithBadAlloc(n, [&] { b.setChar(0, 'J'); }));
        EXPECT_EQ(failing_new::live(), before);  // the new buffer, if any, is freed
        EXPECT_EQ(shown(a), "Hello world [2]\n");
        EXPECT_EQ(shown(b), "Hello world [2]\n");

        b.setChar(0, 'J');  // the same write succeeds once memory is there
        EXPECT_EQ(failing_new::live(), before + 2);
        EXPECT_EQ(shown(a), "Hello world [1]\n");
        EXPECT_EQ(shown(b), "Jello world [1]\n");
    }
}

TEST(CowStringAllocation, AFailedConstructionLeaksNothing) {
    for (std::uint64_t n : {1u, 2u}) {
        SCOPED_TRACE(n);
        const std::int64_t before = failing_new::live();
        EXPECT_TRUE(failsWithBadAlloc(n, [] { my_string s("Hello world"); }));
        EXPECT_TRUE(failsWithBadAlloc(n, [] { my_string s(std::string_view("Hello world")); }));
        EXPECT_TRUE(failsWithBadAlloc(n, [] { my_string s(std::string("Hello world, long enough to allocate")); }));
        EXPECT_EQ(failing_new::live(), before);
    }
}

TEST(CowStringAllocation, CopiesReadsAndLoneWritesAllocateNothing) {
    my_string a("Hello world");
    const std::uint64_t before = failing_new::calls();
    {
        my_string b(a);
        my_string c(b);
        EXPECT_EQ(c.getChar(0), 'H');
    }
    a.setChar(0, 'J');
    EXPECT_EQ(failing_new::calls(), before);
    EXPECT_EQ(shown(a), "Jello world [1]\n");
}

TEST(CowStringAllocation, AssignmentsMovesAndComparisonsAllocateNothing) {
    my_string a("Hello world");
    my_string b("Hello there");
    const std::uint64_t before = failing_new::calls();
    {
        my_string c;
        c = a;
        c = std::move(b);
        b = c;
        my_string d(std::move(c));
        swap(a, d);
        EXPECT_TRUE(a != d && a < d && a == "Hello there" && a.size() == 11);
        EXPECT_EQ(std::hash<my_string>()(a), std::hash<std::string_view>()("Hello there"));
        EXPECT_EQ(a.getChar(6), 't');  // a shares its buffer with b here
    }
    EXPECT_EQ(failing_new::calls(), before);
    EXPECT_EQ(shown(a), "Hello there [2]\n");
}

}  // namespace
