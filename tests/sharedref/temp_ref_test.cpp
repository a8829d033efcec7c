/*
 * Exercises temp_ref through what a user of the handle can observe: the count, the raw pointer and
 * the text sent to std::cout on release. Tracked copies the captured output from inside its
 * destructor, which lets a test prove that the release line is written before the object is
 * destroyed. Each test lets its handles go before it checks the final output.
 */
#include "sharedref/temp_ref.h"

#include "sharedref/point.h"
#include "sharedref/shared_text_my_string.h"
#include "tests/sharedref/cout_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace {

using bump_arenas::shared_text::my_string;

static_assert(!std::is_copy_constructible_v<my_string>, "the plain string owns its buffer alone");
static_assert(!std::is_copy_assignable_v<my_string>, "the plain string owns its buffer alone");

// Streaming a const void* prints an address whatever the object's type, and leaves its format,
// null included, to the library.
std::string releaseLine(const void* object) {
    std::ostringstream line;
    line << "Release Memory: " << object << '\n';
    return line.str();
}

using TempRef = CoutCapture;

// An object that notes how often it was destroyed and what std::cout held by then.
struct Tracked {
    struct Record {
        int destroyed = 0;
        std::string outputAtDestruction;
    };
    Tracked(Record& r, const std::ostringstream& out) : record(r), output(out) {}
    ~Tracked() {
        ++record.destroyed;
        record.outputAtDestruction = output.str();
    }
    // Both references are used in the destructor, so their targets must outlive the last handle.
    Record& record;
    const std::ostringstream& output;
};

TEST_F(TempRef, EveryHandleShowsTheCountAndOnlyTheLastReleases) {
    // Must start sorted: next_permutation then visits all six orders before it returns false.
    std::array<int, 3> order = {0, 1, 2};
    do {
        SCOPED_TRACE(testing::Message() << "destroyed in order " << order[0] << order[1] << order[2]);
        // Without this, the previous order's release line would fail the empty-output check below.
        captured.str("");
        Tracked::Record record;
        Tracked* const object = new Tracked(record, captured);
        // The optionals allow destruction in any order; plain array elements would always go last
        // to first.
        std::array<std::optional<temp_ref<Tracked>>, 3> h;
        h[0].emplace(object);
        EXPECT_EQ(h[0]->getr_count(), 1);
        h[1].emplace(*h[0]);
        h[2].emplace(*h[1]);  // a copy of a copy joins the same share
        int left = 3;
        // For order 1, 0, 2, all three handles must report 3, then h[0] and h[2] report 2, then
        // h[2] reports 1.
        for (int gone : order) {
            for (const auto& each : h) {
                if (each) {
                    EXPECT_EQ(each->getr_count(), left);
                    EXPECT_EQ(each->operator->(), object);
                }
            }
            EXPECT_EQ(captured.str(), "");
            EXPECT_EQ(record.destroyed, 0);
            h[gone].reset();
            --left;
        }
        EXPECT_EQ(record.destroyed, 1);
        EXPECT_EQ(captured.str(), releaseLine(object));
        // Written while the object was still whole.
        EXPECT_EQ(record.outputAtDestruction, releaseLine(object));
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(TempRef, ANullHandleIsCountedAndReleasedWithTheNullPointer) {
    {
        temp_ref<Tracked> a(nullptr);
        EXPECT_EQ(a.getr_count(), 1);
        temp_ref<Tracked> b(a);
        EXPECT_EQ(a.getr_count(), 2);
        EXPECT_EQ(b.operator->(), nullptr);
    }
    // Two handles shared the null pointer, yet exactly one line is expected.
    EXPECT_EQ(captured.str(), releaseLine(nullptr));
}

TEST_F(TempRef, TheDemoObjectsPrintThroughTheHandle) {
    std::ostringstream out;
    {
        temp_ref<my_string> text(new my_string("Hello world"));
        temp_ref<my_string> empty(new my_string(nullptr));  // taken as the empty text
        temp_ref<point> p(new point(-3, 2147483647));
        text->print(out);
        empty->print(out);
        p->print(out);
    }
    EXPECT_EQ(out.str(), "Hello world\n\nPoint:-3, 2147483647\n");
    const std::string released = captured.str();
    // Addresses vary between runs, so only the lines are counted, one per handle.
    EXPECT_EQ(std::count(released.begin(), released.end(), '\n'), 3);
}

}  // namespace
