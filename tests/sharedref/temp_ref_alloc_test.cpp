// Runs with the failing operator new of failing_new.cpp: shows what temp_ref allocates,
// and what a failed counter allocation leaves behind.
#include "sharedref/temp_ref.h"
#include "tests/cowstring/failing_new.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <new>
#include <streambuf>
#include <utility>

namespace {

// Swallows the release line without allocating.
struct NullBuffer : std::streambuf {
    // With no put area set, characters arrive here one by one; returning the character itself
    // reports success, so the stream stays good.
    int overflow(int c) override { return c; }
};

// Counts destructions in the caller's variable, which outlives the object and can be read after
// the delete.
struct Tracked {
    explicit Tracked(int& d) : destroyed(d) {}
    ~Tracked() { ++destroyed; }
    int& destroyed;
};

TEST(TempRefAllocation, NoCounterMeansNoHandleAndTheObjectStaysTheCallers) {
    int destroyed = 0;
    Tracked* const object = new Tracked(destroyed);
    // Read while the object already exists, so an unchanged figure later means that it was neither
    // freed nor joined by a leaked counter.
    const std::int64_t before = failing_new::live();
    bool failed = false;
    // Set only after the object is made, so the allocation that fails is the one made by the
    // handle's constructor.
    failing_new::failAt(1);
    try {
        temp_ref<Tracked> handle(object);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    failing_new::failAt(0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(failing_new::live(), before);
    // The constructor threw, so no handle ever owned the object and the test has to delete it.
    delete object;
}

TEST(TempRefAllocation, OnlyTheFirstHandleAllocatesAndOnlyItsCounter) {
    int destroyed = 0;
    Tracked* const object = new Tracked(destroyed);
    const std::uint64_t calls = failing_new::calls();
    const std::int64_t live = failing_new::live();
    NullBuffer sink;
    std::streambuf* const saved = std::cout.rdbuf(&sink);
    {
        temp_ref<Tracked> a(object);
        EXPECT_EQ(failing_new::calls(), calls + 1);
        {
            temp_ref<Tracked> b(a);
            temp_ref<Tracked> c(b);
        }
        EXPECT_EQ(failing_new::calls(), calls + 1);
    }
    // Restored before sink goes out of scope, since std::cout would otherwise keep a pointer to a
    // destroyed buffer.
    std::cout.rdbuf(saved);
    EXPECT_EQ(destroyed, 1);
    // The starting figure counted the object but not its counter: one block is added and two are
    // freed, which leaves one fewer.
    EXPECT_EQ(failing_new::live(), live - 1);  // the object and its counter are gone
}

struct Throws {
    explicit Throws(bool fail) {
        if (fail) {
            throw 7;
        }
    }
};

TEST(TempRefAllocation, MakeTempRefTakesOneAllocationAndLeaksNothingWhenItFails) {
    using bump_arenas::make_temp_ref;
    using bump_arenas::quiet_release;
    const std::int64_t live = failing_new::live();
    {
        const std::uint64_t calls = failing_new::calls();
        const auto made = make_temp_ref<Throws, quiet_release>(false);
        EXPECT_EQ(failing_new::calls(), calls + 1);  // the object and its count together
        EXPECT_EQ(failing_new::live(), live + 1);
        // Copies, moves and assignments between handles allocate nothing.
        temp_ref<Throws, quiet_release> copy(made);
        temp_ref<Throws, quiet_release> moved(std::move(copy));
        // Assigns to a handle that was just moved from, which must take up the share again like
        // any empty one.
        copy = moved;
        moved = std::move(copy);
        moved.reset();
        EXPECT_EQ(failing_new::calls(), calls + 1);
    }
    EXPECT_EQ(failing_new::live(), live);

    // The constructor throws: the block goes.
    EXPECT_THROW((make_temp_ref<Throws, quiet_release>(true)), int);
    // The int thrown by the constructor reaches the caller, and the block taken for the object is
    // given back first.
    EXPECT_EQ(failing_new::live(), live);

    // The block cannot be had: no object is made.
    bool refused = false;
    failing_new::failAt(1);
    try {
        const auto never = make_temp_ref<Throws, quiet_release>(false);
        ADD_FAILURE() << "made at " << never.get();
    } catch (const std::bad_alloc&) {
        refused = true;
    }
    failing_new::failAt(0);
    EXPECT_TRUE(refused);
    EXPECT_EQ(failing_new::live(), live);
}

// Covers the order inside reset: the new counter has to be had before the old share is let go, or
// a failure would lose the held object.
TEST(TempRefAllocation, AResetWhoseCounterFailsChangesNothing) {
    int destroyed = 0;
    NullBuffer sink;
    std::streambuf* const saved = std::cout.rdbuf(&sink);
    {
        temp_ref<Tracked> held(new Tracked(destroyed));
        Tracked* const newcomer = new Tracked(destroyed);
        bool refused = false;
        failing_new::failAt(1);
        try {
            held.reset(newcomer);
        } catch (const std::bad_alloc&) {
            refused = true;
        }
        failing_new::failAt(0);
        EXPECT_TRUE(refused);
        EXPECT_EQ(held.getr_count(), 1);
        EXPECT_EQ(destroyed, 0);
        held.reset(newcomer);  // still the caller's, so it can be handed over again
        // Only the first object is gone; the newcomer follows when held leaves the block, which
        // makes 2.
        EXPECT_EQ(destroyed, 1);
    }
    std::cout.rdbuf(saved);
    EXPECT_EQ(destroyed, 2);
}

}  // namespace
