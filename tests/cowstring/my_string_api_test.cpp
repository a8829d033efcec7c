// my_string as ordinary code uses it: assigned, moved, measured, compared, hashed, streamed
// and kept in standard containers.
#include "cowstring/my_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// What print writes, without its end of line: the text and the share count.
std::string shown(const my_string& s) {
    std::ostringstream out;
    s.print(out);
    std::string line = out.str();
    // Takes off one end of line at most, so a text that itself ends in a newline keeps its own.
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

// Two strings of one share, one of another, and one that holds none.
struct Pool {
    // Members are initialised in the order they are declared, so a has to stay above a2, which
    // copies it.
    my_string a{"alpha"};
    my_string a2{a};
    my_string b{"beta"};
    my_string none;
};

// Each case runs one step on a new Pool, which starts as alpha [2], alpha [2], beta [1], (null)
// [0]. All four strings are checked afterwards, so a step that disturbs a string it does not name
// fails too.
TEST(CowStringAssignment, EveryCountEqualsItsHoldersAfterEachStep) {
    const struct {
        const char* step;
        // A plain function pointer is enough because the lambdas capture nothing and reach the
        // strings through their argument.
        void (*run)(Pool&);
        // Holders of one share print the same count. After p.a = p.b, alpha falls from 2 to 1 and
        // beta rises from 1 to 2, so both a and b show beta [2].
        std::array<const char*, 4> after;  // a, a2, b, none
    } cases[] = {
        {"self copy",
         [](Pool& p) { p.a = static_cast<const my_string&>(p.a); },
         {"alpha [2]", "alpha [2]", "beta [1]", "(null) [0]"}},
        {"same share", [](Pool& p) { p.a = p.a2; }, {"alpha [2]", "alpha [2]", "beta [1]", "(null) [0]"}},
        {"other share", [](Pool& p) { p.a = p.b; }, {"beta [2]", "alpha [1]", "beta [2]", "(null) [0]"}},
        {"from empty", [](Pool& p) { p.a = p.none; }, {"(null) [0]", "alpha [1]", "beta [1]", "(null) [0]"}},
        {"into empty", [](Pool& p) { p.none = p.b; }, {"alpha [2]", "alpha [2]", "beta [2]", "beta [2]"}},
        {"move other", [](Pool& p) { p.a = std::move(p.b); }, {"beta [1]", "alpha [1]", "(null) [0]", "(null) [0]"}},
        {"move same share",
         [](Pool& p) { p.a = std::move(p.a2); },
         {"alpha [1]", "(null) [0]", "beta [1]", "(null) [0]"}},
        {"self move",
         [](Pool& p) {
             // The reference keeps compilers from warning about a plain self-move. The step must
             // leave a with its text and both holders counted.
             my_string& same = p.a;
             p.a = std::move(same);
         },
         {"alpha [2]", "alpha [2]", "beta [1]", "(null) [0]"}},
        {"move from empty",
         [](Pool& p) { p.b = std::move(p.none); },
         {"alpha [2]", "alpha [2]", "(null) [0]", "(null) [0]"}},
        {"moved-from, then assigned",
         [](Pool& p) {
             // taken inherits a's hold, so alpha stays at 2 while a becomes empty. Next, a = b
             // lifts beta to 2, and b = taken brings beta back to 1 and alpha to 3. When taken is
             // destroyed at the end of the lambda, alpha is at 2 again, held by a2 and b.
             my_string taken(std::move(p.a));
             p.a = p.b;
             p.b = taken;
         },
         {"beta [1]", "alpha [2]", "alpha [2]", "(null) [0]"}},
        {"from a C string", [](Pool& p) { p.a2 = "gamma"; }, {"alpha [1]", "gamma [1]", "beta [1]", "(null) [0]"}},
        {"swap", [](Pool& p) { swap(p.a, p.b); }, {"beta [1]", "alpha [2]", "alpha [2]", "(null) [0]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        Pool p;
        c.run(p);
        EXPECT_EQ(shown(p.a), c.after[0]);
        EXPECT_EQ(shown(p.a2), c.after[1]);
        EXPECT_EQ(shown(p.b), c.after[2]);
        EXPECT_EQ(shown(p.none), c.after[3]);
    }  // the pool goes: a count one short or one over shows under the sanitizers
}

TEST(CowStringAssignment, MoveConstructionLeavesTheEmptyTextBehind) {
    my_string a("Hello");
    const my_string b(std::move(a));
    EXPECT_EQ(shown(b), "Hello [1]");
    EXPECT_EQ(shown(a), "(null) [0]");  // NOLINT(bugprone-use-after-move): the state is the point
    // A string that holds no buffer still gives a valid empty C string, so callers need no null
    // check after a move.
    EXPECT_STREQ(a.c_str(), "");
    EXPECT_EQ(a.size(), 0u);
    // Index 0 is already out of range for an empty text, so the checked read throws.
    EXPECT_THROW(a.getChar(0), std::out_of_range);
    const my_string c(a);  // a copy of an empty string is empty too
    EXPECT_EQ(shown(c), "(null) [0]");
}

TEST(CowStringObservers, LengthTextAndIndexAgreeWithTheView) {
    my_string shortened("Hello");
    // The text ends at its first NUL, so this write cuts "Hello" to "He" and size must follow from
    // 5 to 2.
    shortened.setChar(2, '\0');
    const struct {
        const char* name;
        my_string s;
        // The text expected after construction, without what follows a NUL: the five-character
        // view "ab\0cd" gives "ab" with size 2.
        std::string_view text;
    } cases[] = {
        {"default", my_string(), ""},
        {"empty C string", my_string(""), ""},
        {"C string", my_string("Hello world"), "Hello world"},
        {"std::string", my_string("from std"s), "from std"},
        {"view", my_string("a view, cut"sv.substr(0, 6)), "a view"},
        {"view with a NUL inside", my_string("ab\0cd"sv), "ab"},
        {"view with a NUL at the end", my_string("ab\0"sv), "ab"},
        {"a NUL written", shortened, "He"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.s.size(), c.text.size());
        EXPECT_EQ(c.s.length(), c.text.size());
        EXPECT_EQ(c.s.empty(), c.text.empty());
        EXPECT_EQ(std::string_view(c.s), c.text);
        EXPECT_EQ(std::string_view(c.s.data()), c.text);  // NUL-terminated
        EXPECT_EQ(c.s.c_str(), c.s.data());
        for (std::size_t i = 0; i < c.text.size(); ++i) {
            EXPECT_EQ(c.s[i], c.text[i]);
        }
        // Indexing at size() must read the terminator, also for the default string, which has no
        // text.
        EXPECT_EQ(c.s[c.text.size()], '\0');
    }
}

// Texts whose order hinges on a length, a NUL, a byte above 0x7f or a last character.
const std::string_view texts[] = {""sv,     "a"sv,    "ab"sv,   "abc"sv,  "abd"sv,  "b"sv,     "B"sv,
                                  "\x7f"sv, "\x80"sv, "\xff"sv, "ab\0"sv, "a\0b"sv, "ab\0c"sv, " ab"sv};

// Runs each pair of texts in both orders, itself included, with the standard views as the
// reference. The right-hand side comes as a my_string, a view and a C string, which differ in how
// they treat a NUL.
TEST(CowStringComparison, OrderAndHashAgreeWithStringView) {
    for (const std::string_view x : texts) {
        const my_string mx(x);
        // Cuts x at its first NUL, as building a my_string from it does: "a\0b" gives "a". The
        // std::string copy supplies the terminator strlen needs, while tx itself points into x's
        // characters and so outlives that temporary.
        const std::string_view tx = std::string_view(x.data(), std::strlen(std::string(x).c_str()));
        // Strings that compare equal must hash equally or unordered containers would lose keys, so
        // the hash follows the cut text and not x.
        EXPECT_EQ(std::hash<my_string>()(mx), std::hash<std::string_view>()(tx));
        for (const std::string_view y : texts) {
            SCOPED_TRACE(testing::Message() << '"' << std::string(x) << "\" against \"" << std::string(y) << '"');
            const my_string my(y);
            // This view points into my, so my must stay alive and unchanged while ty is used.
            const std::string_view ty(my);
            // Against another string: as the views of both texts.
            EXPECT_EQ(mx == my, tx == ty);
            EXPECT_EQ(mx != my, tx != ty);
            // The standard views order bytes as unsigned, so "\x7f" comes before "\x80"; comparing
            // signed chars would reverse them.
            EXPECT_EQ(mx < my, tx < ty);
            EXPECT_EQ(mx <= my, tx <= ty);
            EXPECT_EQ(mx > my, tx > ty);
            EXPECT_EQ(mx >= my, tx >= ty);
            // Only the sign of compare has a meaning, so the two results are not compared as
            // numbers.
            EXPECT_EQ(mx.compare(my) < 0, tx.compare(ty) < 0);
            // Against a view, which keeps its NULs; a std::string reads as its view.
            EXPECT_EQ(mx == y, tx == y);
            EXPECT_EQ(y == mx, y == tx);
            // With x and y both "ab\0", mx holds "ab" while y keeps three characters, so they
            // differ and mx sorts first as the shorter prefix.
            EXPECT_EQ(mx != y, tx != y);
            EXPECT_EQ(mx < y, tx < y);
            EXPECT_EQ(y < mx, y < tx);
            EXPECT_EQ(mx <= y, tx <= y);
            EXPECT_EQ(mx > y, tx > y);
            EXPECT_EQ(y >= mx, y >= tx);
            EXPECT_EQ(mx == std::string(y), tx == y);
            EXPECT_EQ(std::string(y) < mx, y < tx);
            // Against a C string, which ends at its NUL.
            const std::string cy(y);
            // The same pair is equal here, because the C string also stops at the NUL and both
            // sides read "ab".
            EXPECT_EQ(mx == cy.c_str(), tx == ty);
            EXPECT_EQ(cy.c_str() == mx, tx == ty);
            EXPECT_EQ(mx < cy.c_str(), tx < ty);
            EXPECT_EQ(cy.c_str() < mx, ty < tx);
            EXPECT_EQ(mx >= cy.c_str(), tx >= ty);
        }
    }
    // A string without a buffer is the empty text.
    EXPECT_EQ(my_string(), "");
    EXPECT_EQ(my_string(), my_string(""));
    EXPECT_LT(my_string(), "a");
    EXPECT_EQ(std::hash<my_string>()(my_string()), std::hash<std::string_view>()(""));
}

}  // namespace

// Code in a namespace of its own, with an operator== of its own that hides every outer one
// from ordinary lookup: the string's operators are still found, through the string.
namespace user_code {
struct Tag {
    int value;
};
inline bool operator==(Tag a, Tag b) {
    return a.value == b.value;
}

TEST(CowStringComparison, LiteralsOnEitherSideAndFromAnotherNamespace) {
    const bump_arenas::my_string ab("ab");
    char buffer[] = "ab";
    EXPECT_TRUE(ab == "ab" && "ab" == ab && ab != "b" && "b" != ab && ab < "b" && "a" < ab && ab <= "ab" &&
                "ab" >= ab && ab > "a" && "b" > ab);
    EXPECT_TRUE(ab == buffer && buffer == ab && ab == std::string("ab") && std::string_view("ab") == ab);
    EXPECT_TRUE(ab == bump_arenas::my_string("ab") && Tag{1} == Tag{1});
    std::ostringstream out;
    out << ab;
    EXPECT_EQ(out.str(), "ab");
    // Beside the string, a view still compares with a literal as the standard says.
    EXPECT_TRUE(std::string_view("ab") == "ab" && "ab" == std::string("ab"));
}
}  // namespace user_code

namespace {

TEST(CowStringComparison, StreamsTheTextAloneWithWidthAndFill) {
    std::ostringstream out;
    // The width applies to "cd" alone and must be used up by it, or the next '|' would be padded
    // as well. The empty string adds nothing, unlike print, which writes (null).
    out << my_string("ab") << '|' << std::setw(5) << std::setfill('.') << my_string("cd") << '|' << my_string();
    EXPECT_EQ(out.str(), "ab|...cd|");
}

TEST(CowStringContainers, SortEraseMapsAndMembersWork) {
    const std::vector<std::string> words = {"pear", "apple", "fig", "apple", "kiwi", ""};
    std::vector<my_string> strings;
    for (const std::string& w : words) {
        strings.emplace_back(w);
    }
    // strings[1] is "apple", so there are now seven strings, three of them "apple" in two shares.
    strings.push_back(strings[1]);  // a second holder of one share
    std::sort(strings.begin(), strings.end());
    // The same words sorted as std::string give the order the my_string sort has to reproduce.
    std::vector<std::string> expected = words;
    expected.push_back(words[1]);
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(strings.size(), expected.size());
    for (std::size_t i = 0; i < strings.size(); ++i) {
        EXPECT_EQ(strings[i], expected[i]);
    }
    strings.erase(strings.begin(), strings.begin() + 2);  // "" and one "apple"
    EXPECT_EQ(shown(strings[0]), "apple [1]");            // its sharer went with the erase
    EXPECT_EQ(strings.size(), expected.size() - 2);

    std::map<my_string, int> ordered;
    std::unordered_map<my_string, int> hashed;
    for (const std::string& w : words) {
        // Each key is a new string with its own buffer, so the second "apple" finds the first only
        // if lookup goes by text. Six words therefore give five entries, the empty text among
        // them.
        ++ordered[my_string(w)];
        ++hashed[my_string(w)];
    }
    EXPECT_EQ(ordered.size(), 5u);
    EXPECT_EQ(ordered.begin()->first, "");
    EXPECT_EQ(ordered.at(my_string("apple")), 2);
    EXPECT_EQ(hashed.size(), 5u);
    EXPECT_EQ(hashed.at(my_string("apple")), 2);

    // A class with a string member gets its assignments for free.
    struct Named {
        my_string name;
        int value;
    };
    Named x{my_string("x"), 1};
    Named y{my_string("y"), 2};
    // The implicit assignment copies member by member, so x lets go of its own text and joins y's
    // share.
    x = y;
    EXPECT_EQ(shown(y.name), "y [2]");
    // Assigning the temporary makes y leave the share, so x is its only holder and the count drops
    // from 2 to 1.
    y = Named{my_string("z"), 3};
    EXPECT_EQ(shown(x.name), "y [1]");
    EXPECT_EQ(y.name, "z");
}

}  // namespace
