/*
 * Pins down the observable rules of a copy-on-write string: which handles share a text, when a
 * write splits one off, and which indexes are refused. The sharing checks go through the printed
 * line, which carries both text and share count, so one comparison catches a wrong text and a
 * wrong count alike. Two helpers cover the throwing side for reads and writes, and the tests build
 * small groups of strings, change one, then look at the others.
 */
#include "cowstring/my_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace {

// What print writes, without its end of line: the text and the share count.
std::string shown(const my_string& s) {
    std::ostringstream out;
    s.print(out);
    std::string line = out.str();
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    line.pop_back();
    return line;
}

// Passes only on std::out_of_range with exactly this text. A normal return reaches ADD_FAILURE,
// and an exception of another type leaves the helper and fails the test.
void expectOutOfRange(const my_string& s, int index) {
    try {
        s.getChar(index);
        ADD_FAILURE() << "getChar(" << index << ") did not throw";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Index out of range");
    }
}

void expectSetOutOfRange(my_string& s, int index) {
    try {
        s.setChar(index, 'X');
        ADD_FAILURE() << "setChar(" << index << ") did not throw";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Index out of range");
    }
}

TEST(CowString, CopiesOfCopiesShareOneCountFreedOnlyWithTheLast) {
    std::array<int, 3> order = {0, 1, 2};
    // The array starts sorted, so the loop visits all six orders before next_permutation wraps
    // round and returns false.
    do {
        SCOPED_TRACE(testing::Message() << "destroyed in order " << order[0] << order[1] << order[2]);
        // An optional lets reset() destroy one string at a chosen moment instead of at the end of
        // the scope.
        std::array<std::optional<my_string>, 3> s;
        s[0].emplace("Hello world");
        s[1].emplace(*s[0]);
        s[2].emplace(*s[1]);               // a copy of a copy joins the same share
        EXPECT_EQ(s[1]->getChar(4), 'o');  // reading leaves the count alone
        for (const auto& each : s) {
            EXPECT_EQ(shown(*each), "Hello world [3]");
        }
        int left = 3;
        for (int gone : order) {
            s[gone].reset();
            --left;
            for (const auto& each : s) {
                if (each) {
                    // With order 2, 0, 1 the survivors show [2] after the first reset and [1]
                    // after the second; after the third none is left to ask.
                    EXPECT_EQ(shown(*each), "Hello world [" + std::to_string(left) + "]");
                }
            }
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(CowString, BoundsAreZeroToLengthMinusOne) {
    my_string alone("Hello world");
    my_string shared("Hello world");
    my_string other(shared);
    const int length = static_cast<int>(std::strlen("Hello world"));

    // The length is 11, so 0 to 10 are valid and 11 is the first index refused above.
    for (int bad : {-1, INT_MIN, length, length + 1, INT_MAX}) {
        SCOPED_TRACE(bad);
        expectOutOfRange(alone, bad);
        expectSetOutOfRange(alone, bad);
        expectOutOfRange(shared, bad);
        expectSetOutOfRange(shared, bad);
    }
    // A rejected write changes nothing, and does not unshare.
    EXPECT_EQ(shown(alone), "Hello world [1]");
    EXPECT_EQ(shown(shared), "Hello world [2]");
    EXPECT_EQ(shown(other), "Hello world [2]");

    EXPECT_EQ(alone.getChar(0), 'H');
    EXPECT_EQ(alone.getChar(length - 1), 'd');
    alone.setChar(length - 1, 'D');
    EXPECT_EQ(shown(alone), "Hello worlD [1]");
}

TEST(CowString, AWriteIntoASharedBufferCopiesItForTheWriterOnly) {
    my_string a("Hello world");
    my_string b(a);
    my_string c(a);
    // Three strings shared the text; the writer leaves with a count of 1 and the other two drop to
    // 2.
    b.setChar(0, 'J');
    EXPECT_EQ(shown(b), "Jello world [1]");
    EXPECT_EQ(shown(a), "Hello world [2]");
    EXPECT_EQ(shown(c), "Hello world [2]");

    // The writer's new share behaves like any other.
    my_string d(b);
    d.setChar(1, 'a');
    EXPECT_EQ(shown(d), "Jallo world [1]");
    EXPECT_EQ(shown(b), "Jello world [1]");
    b.setChar(1, 'o');  // alone now: in place
    EXPECT_EQ(shown(b), "Jollo world [1]");
}

TEST(CowString, ANulWriteShortensTheTextForEveryLaterUse) {
    my_string s("Hello");
    // The length becomes 2, so index 2 is refused now, and so is 4, which was valid before this
    // write.
    s.setChar(2, '\0');
    EXPECT_EQ(shown(s), "He [1]");
    EXPECT_EQ(s.getChar(1), 'e');
    expectOutOfRange(s, 2);
    expectSetOutOfRange(s, 4);

    // A later private copy takes only the shortened text.
    my_string t(s);
    t.setChar(0, 'W');
    EXPECT_EQ(shown(t), "We [1]");
    EXPECT_EQ(shown(s), "He [1]");
}

TEST(CowString, TheEmptyTextRejectsEveryIndex) {
    my_string empty("");
    my_string fromNull(nullptr);  // taken as the empty text
    for (my_string* s : {&empty, &fromNull}) {
        for (int index : {0, -1, 1}) {
            expectOutOfRange(*s, index);
            expectSetOutOfRange(*s, index);
        }
        // The text before the space is empty, yet it is still counted as one share.
        EXPECT_EQ(shown(*s), " [1]");
    }
}

}  // namespace
