// Checks RunCheckGroups: its return status, its error text and which groups it reaches. Small
// groups made with the fixture's own TEST macro serve as input, while the real checks are
// GoogleTest cases. The define must precede the gtest include, since it keeps GoogleTest from
// claiming the name TEST; the cases therefore use GTEST_TEST_F.
#define GTEST_DONT_DEFINE_TEST 1
#include "alloc_checks/CheckGroups.h"
#include "fixture/TestFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Shared by the Later group and the cases below; a case sets it to 0 before it counts.
int laterRuns = 0;
std::string report;

void collect(const char* text) {
    report += text;
}

// Keeps the runner's report out of the test log and readable by the tests.
class CheckGroupsTest : public ::testing::Test {
protected:
    // Print is shared by the whole program, so TearDown must put the default back.
    void SetUp() override {
        report.clear();
        TestFixture::Print = collect;
    }
    void TearDown() override { TestFixture::Print = DefaultPrint; }
};

}  // namespace

TEST(Failing, OneFailedCheck) {
    TEST_CONDITION(false, "fails on purpose");
}

TEST(Later, CountsItsRuns) {
    ++laterRuns;
    TEST_CONDITION(true, "never fails");
}

TEST(Escaping, ThrowsBadAlloc) {
    throw std::bad_alloc();
}

TEST(EscapingOther, ThrowsAnInt) {
    throw 42;
}

GTEST_TEST_F(CheckGroupsTest, BumpRunsItsFiveTestsInOrderAndPasses) {
    const char* const groups[] = {"Bump"};
    std::ostringstream err;
    EXPECT_EQ(RunCheckGroups(groups, 1, err), 0);
    EXPECT_EQ(err.str(), "");

    std::vector<std::string> names;
    std::vector<int> checks;
    for (TestFixture* test = TestFixture::GetFirstTest(); test != nullptr; test = test->GetNextTest()) {
        // The list links tests of every group, so the other groups in this program are skipped.
        if (std::strcmp(test->TestGroup(), "Bump") == 0) {
            names.push_back(test->TestName());
            checks.push_back(test->NumTests());
            EXPECT_EQ(test->NumErrors(), 0) << test->TestName();
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"BumpBasicTest", "BumpFullAllocationTest", "BumpMixedTypesTest",
                                               "BumpResetOnDeallocationTest", "BumpOverCapacityTest"}));
    // These add up to the 12 assertions in the report: 1 + 2 + 3 + 3 + 3.
    EXPECT_EQ(checks, (std::vector<int>{1, 2, 3, 3, 3}));
    EXPECT_NE(report.find("5 Tests finished. All 12 assertions are passing.\n"), std::string::npos);
}

GTEST_TEST_F(CheckGroupsTest, EveryGroupRunsAfterAFailureAndTheStatusIsOne) {
    // The failure comes first, so a run of Later proves that the loop went on.
    const char* const groups[] = {"Failing", "Later", "NoSuchGroup"};
    std::ostringstream err;
    laterRuns = 0;
    EXPECT_EQ(RunCheckGroups(groups, 3, err), 1);
    EXPECT_EQ(laterRuns, 1);
    EXPECT_NE(report.find("Failed to find any tests.\n"), std::string::npos);

    // An unknown group alone is no failure, and neither is an empty list. The counter is not reset
    // here: it goes from 1 to 2 through the first call only.
    const char* const passing[] = {"Later", "NoSuchGroup"};
    EXPECT_EQ(RunCheckGroups(passing, 2, err), 0);
    EXPECT_EQ(RunCheckGroups(passing, 0, err), 0);
    EXPECT_EQ(laterRuns, 2);
    EXPECT_EQ(err.str(), "");
}

GTEST_TEST_F(CheckGroupsTest, AnEscapingExceptionNamesItsTestAndEndsTheRun) {
    struct Case {
        const char* group;
        const char* expected;
    };
    const Case cases[] = {
        {"Escaping", "bump_checks: an exception left test [Escaping/ThrowsBadAlloc]: std::bad_alloc\n"},
        {"EscapingOther",
         "bump_checks: an exception left test [EscapingOther/ThrowsAnInt]: not a standard exception\n"},
    };
    for (const Case& c : cases) {
        // Later would raise the counter if the run went on past the exception.
        const char* const groups[] = {c.group, "Later"};
        std::ostringstream err;
        laterRuns = 0;
        EXPECT_EQ(RunCheckGroups(groups, 2, err), 1) << c.group;
        EXPECT_EQ(err.str(), c.expected);
        EXPECT_EQ(laterRuns, 0) << "the run ends at the exception";
    }
}
