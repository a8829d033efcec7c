// temp_ref as ordinary code uses it: assigned, moved, reset, compared, converted, made in one
// allocation, and released through a policy of the user's own.
#include "sharedref/temp_ref.h"

#include "tests/sharedref/cout_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using bump_arenas::make_temp_ref;
using bump_arenas::quiet_release;

// Counts the live objects; the policy checks that each is still whole when it is released.
struct Tracked {
    // Static, so it outlives each test and has to be zeroed in SetUp. With copying deleted, the
    // one constructor and the destructor are the only places that change it.
    static inline int live = 0;
    explicit Tracked(int v = 0) : value(v) { ++live; }
    ~Tracked() {
        --live;
        whole = false;
    }
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    int value;
    bool whole = true;
};

// A user's own policy: counts the last releases and what they saw.
struct CountingRelease {
    static inline int releases = 0;
    static inline bool allWhole = true;
    static void on_release(const Tracked* object) {
        ++releases;
        // Once false it stays false until SetUp, so one bad release among many still shows. Null
        // counts as whole because a share made from a null pointer is released too.
        allWhole = allWhole && (object == nullptr || object->whole);
    }
};

using Ref = temp_ref<Tracked, CountingRelease>;

class TempRefApi : public CoutCapture {
protected:
    void SetUp() override {
        // The counters below are statics shared by the tests of this fixture, so each test starts
        // by clearing what the previous one left.
        CoutCapture::SetUp();
        CountingRelease::releases = 0;
        CountingRelease::allWhole = true;
        Tracked::live = 0;
    }
    void TearDown() override {
        // Handles local to the test body are gone by now, so an object still alive here was
        // leaked, and a negative number means one was destroyed twice.
        EXPECT_EQ(Tracked::live, 0);
        EXPECT_TRUE(CountingRelease::allWhole);
        EXPECT_EQ(captured.str(), "");  // the line goes where the policy sends it, and only there
        CoutCapture::TearDown();
    }
};

// Two handles of one share, one of another, and one that holds nothing.
struct Pool {
    // Members are built in declaration order, so a must stay ahead of a2, which copies it. The
    // table below starts from counts 2, 2, 1, 0 and values 1, 1, 2, 0.
    Ref a{new Tracked(1)};
    Ref a2{a};
    Ref b = make_temp_ref<Tracked, CountingRelease>(2);
    Ref none;
};

// Runs each step on a fresh Pool and then looks at all four handles, so a step that disturbs a
// handle it did not name is caught as well. For "other share, last holder", b lets go of object 2,
// its only holder, which gives one release, and joins object 1, whose count goes from 2 to 3.
TEST_F(TempRefApi, EveryCountEqualsItsHoldersAfterEachStep) {
    const struct {
        const char* step;
        void (*run)(Pool&);
        std::array<int, 4> counts;  // a, a2, b, none
        // Zero can stand for "no object" only because the objects in these cases have the values
        // 1, 2 and 3; a new case must not use 0.
        std::array<int, 4> values;  // the object's value, 0 for none
        // Counted while the Pool still exists, so the releases of its own destruction are not
        // included.
        int releasedByTheStep;
    } cases[] = {
        {"self copy", [](Pool& p) { p.a = static_cast<const Ref&>(p.a); }, {2, 2, 1, 0}, {1, 1, 2, 0}, 0},
        {"same share", [](Pool& p) { p.a = p.a2; }, {2, 2, 1, 0}, {1, 1, 2, 0}, 0},
        {"other share", [](Pool& p) { p.a = p.b; }, {2, 1, 2, 0}, {2, 1, 2, 0}, 0},
        {"other share, last holder", [](Pool& p) { p.b = p.a; }, {3, 3, 3, 0}, {1, 1, 1, 0}, 1},
        {"from empty", [](Pool& p) { p.b = p.none; }, {2, 2, 0, 0}, {1, 1, 0, 0}, 1},
        {"into empty", [](Pool& p) { p.none = p.b; }, {2, 2, 2, 2}, {1, 1, 2, 2}, 0},
        {"move other", [](Pool& p) { p.a = std::move(p.b); }, {1, 1, 0, 0}, {2, 1, 0, 0}, 0},
        {"move same share", [](Pool& p) { p.a = std::move(p.a2); }, {1, 0, 1, 0}, {1, 0, 2, 0}, 0},
        {"self move",
         [](Pool& p) {
             // The alias makes this a self move without naming p.a on both sides, a form compilers
             // warn about.
             Ref& same = p.a;
             p.a = std::move(same);
         },
         {2, 2, 1, 0},
         {1, 1, 2, 0},
         0},
        {"move from empty", [](Pool& p) { p.b = std::move(p.none); }, {2, 2, 0, 0}, {1, 1, 0, 0}, 1},
        {"move construction", [](Pool& p) { Ref taken(std::move(p.b)); }, {2, 2, 0, 0}, {1, 1, 0, 0}, 1},
        {"reset", [](Pool& p) { p.a.reset(); }, {0, 1, 1, 0}, {0, 1, 2, 0}, 0},
        {"reset to a new object", [](Pool& p) { p.b.reset(new Tracked(3)); }, {2, 2, 1, 0}, {1, 1, 3, 0}, 1},
        // The pointer the handle holds already: nothing changes, the object stays.
        {"reset to its own object, sole holder", [](Pool& p) { p.b.reset(p.b.get()); }, {2, 2, 1, 0}, {1, 1, 2, 0}, 0},
        {"reset to its own object, shared", [](Pool& p) { p.a.reset(p.a.get()); }, {2, 2, 1, 0}, {1, 1, 2, 0}, 0},
        {"reset of an empty handle to null", [](Pool& p) { p.none.reset(nullptr); }, {2, 2, 1, 0}, {1, 1, 2, 0}, 0},
        {"swap", [](Pool& p) { swap(p.a, p.b); }, {1, 2, 2, 0}, {2, 1, 1, 0}, 0},
        {"copy of an empty handle", [](Pool& p) { p.a = Ref(p.none); }, {0, 1, 1, 0}, {0, 1, 2, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        CountingRelease::releases = 0;
        {
            // The inner scope ends the Pool before the totals below are read.
            Pool p;
            c.run(p);
            // Same order as the counts and values columns, which are indexed alongside it.
            const Ref* const handles[] = {&p.a, &p.a2, &p.b, &p.none};
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(handles[i]->getr_count(), c.counts[i]);
                EXPECT_EQ(handles[i]->get() != nullptr ? handles[i]->get()->value : 0, c.values[i]);
                EXPECT_EQ(static_cast<bool>(*handles[i]), c.values[i] != 0);
            }
            EXPECT_EQ(CountingRelease::releases, c.releasedByTheStep);
        }
        // Each object made is released once, and only once.
        EXPECT_EQ(Tracked::live, 0);
        // The Pool makes two objects, and just the one named step makes a third. Going through
        // std::string compares the text, not the addresses of two literals.
        EXPECT_EQ(CountingRelease::releases, c.step == std::string("reset to a new object") ? 3 : 2);
    }
}

TEST_F(TempRefApi, ObserversAndComparisonsSeeTheObject) {
    Ref a(new Tracked(5));
    const Ref b(a);
    const Ref other(new Tracked(5));
    const Ref none;
    EXPECT_EQ(&*a, a.get());
    EXPECT_EQ((*a).value, 5);
    EXPECT_EQ(a->value, 5);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a != other);  // the same value, another object
    EXPECT_TRUE(none == nullptr && nullptr == none);
    EXPECT_TRUE(a != nullptr && nullptr != a);
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_FALSE(none);

    // A null pointer still makes a share, with a counter and a release.
    Ref null(nullptr);
    EXPECT_EQ(null.getr_count(), 1);
    EXPECT_FALSE(null);
    null.reset();
    // The other handles of this test still hold their objects, so the single release is the one
    // for null.
    EXPECT_EQ(CountingRelease::releases, 1);
    EXPECT_TRUE(CountingRelease::allWhole);
}

struct Base {
    int base = 1;
};
// Base has no virtual destructor: the share must still delete a Derived as one.
struct Derived : Base {
    explicit Derived(int& destroyed) : destroyed(destroyed) {}
    ~Derived() { ++destroyed; }
    // Refers to a counter of the caller, which must outlive the last handle to this object.
    int& destroyed;
};

// Runs the same steps on an object from new and on one from make_temp_ref. After the move the
// holders are base and moved, so the count stays 2; base.reset() leaves one, and the end of the
// scope destroys the object.
TEST(TempRefConversion, AHandleToABaseSharesTheCountAndDeletesTheDerived) {
    for (const bool made : {false, true}) {
        SCOPED_TRACE(made ? "make_temp_ref" : "new");
        int destroyed = 0;
        {
            // The counter has to be forwarded as an lvalue, since the int& parameter of Derived
            // does not bind to a temporary.
            temp_ref<Derived, quiet_release> derived = made ? make_temp_ref<Derived, quiet_release>(destroyed)
                                                            : temp_ref<Derived, quiet_release>(new Derived(destroyed));
            temp_ref<Base, quiet_release> base(derived);
            EXPECT_EQ(base.getr_count(), 2);
            EXPECT_EQ(base.get(), static_cast<Base*>(derived.get()));
            temp_ref<Base, quiet_release> moved(std::move(derived));
            EXPECT_EQ(moved.getr_count(), 2);
            EXPECT_EQ(derived.get(), nullptr);  // NOLINT(bugprone-use-after-move)
            base.reset();
            EXPECT_EQ(destroyed, 0);
        }
        EXPECT_EQ(destroyed, 1);
    }
    // Here no handle to Derived ever exists, so the type to delete has to come from the pointer
    // passed to the constructor.
    int destroyed = 0;
    { temp_ref<Base, quiet_release> base(new Derived(destroyed)); }
    EXPECT_EQ(destroyed, 1);
}

// The object shares its allocation with the count, so the block must be laid out to put it on a
// multiple of 64.
struct alignas(64) Wide {
    explicit Wide(int v) : value(v) {}
    int value;
};
struct Aggregate {
    int x;
    int y;
};
struct Throws {
    explicit Throws(int v) {
        if (v != 0) {
            throw std::runtime_error("no");
        }
    }
};

TEST_F(TempRefApi, MakeTempRefBuildsTheObjectInTheShare) {
    {
        Ref a = make_temp_ref<Tracked, CountingRelease>(7);
        Ref b(a);
        EXPECT_EQ(a.getr_count(), 2);
        EXPECT_EQ(b->value, 7);
        EXPECT_EQ(Tracked::live, 1);
    }
    EXPECT_EQ(CountingRelease::releases, 1);

    const auto wide = make_temp_ref<Wide, quiet_release>(3);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide.get()) % 64, 0u);
    const auto aggregate = make_temp_ref<Aggregate, quiet_release>(1, 2);  // braces when needed
    EXPECT_EQ(aggregate->x + aggregate->y, 3);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_THROW((make_temp_ref<Throws, quiet_release>(1)), std::runtime_error);  // and frees the block
}

TEST_F(TempRefApi, VectorsOfHandlesEraseAndSort) {
    std::vector<Ref> handles;
    for (int v : {3, 1, 2}) {
        handles.push_back(make_temp_ref<Tracked, CountingRelease>(v));
    }
    // The argument refers into the vector itself, which push_back must handle even when it
    // reallocates. The values are now 3, 1, 2, 3, with the 3s in one share.
    handles.push_back(handles[0]);
    // Sorting moves handles around, and the counts must come through it unchanged: the order
    // becomes 1, 2, 3, 3.
    std::sort(handles.begin(), handles.end(), [](const Ref& x, const Ref& y) { return x->value < y->value; });
    EXPECT_EQ(handles[0]->value, 1);
    EXPECT_EQ(handles[3].getr_count(), 2);
    handles.erase(handles.begin());
    EXPECT_EQ(CountingRelease::releases, 1);
    // The vector holds 2, 3, 3, so closing the gap assigns a handle over another of the same
    // share. Object 3 must survive with one holder, leaving objects 2 and 3 alive.
    handles.erase(handles.begin() + 1);  // one of the two 3s
    EXPECT_EQ(handles.back().getr_count(), 1);
    EXPECT_EQ(Tracked::live, 2);
}

// The default policy, beside the quiet one: only the announcing handle writes.
using TempRefPolicy = CoutCapture;
// TempRefApi would not do as the fixture, because its TearDown requires that nothing was written.
TEST_F(TempRefPolicy, OnlyTheDefaultPolicyWritesTheReleaseLine) {
    // The address is kept for the expected line, which is built after the object is gone; the
    // pointer is printed, not dereferenced.
    Aggregate* const object = new Aggregate{1, 2};
    { temp_ref<Aggregate, quiet_release> quiet(new Aggregate{3, 4}); }
    EXPECT_EQ(captured.str(), "");
    { temp_ref<Aggregate> loud(object); }
    std::ostringstream line;
    line << "Release Memory: " << static_cast<const void*>(object) << '\n';
    EXPECT_EQ(captured.str(), line.str());
    captured.str("");
    const void* made = nullptr;
    {
        const auto announced = make_temp_ref<Aggregate>(5, 6);
        // The address is known only once the object is made, and must be taken before the handle
        // goes out of scope.
        made = announced.get();
    }
    line.str("");
    line << "Release Memory: " << made << '\n';
    EXPECT_EQ(captured.str(), line.str());
}

}  // namespace
