#include "benchmark/framework/framework_cases.h"

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The state whose loop the running check test drives; set only while that test runs.
benchmark::State* runningState = nullptr;

}  // namespace

// The timed loop runs inside the test body, so each iteration is one check in a running test.
// The condition is a volatile bool, read from memory by every check, so that the optimiser
// can neither fold nor hoist it; both frameworks' checks read theirs the same way.
TEST(GtestBench, PassingCheck) {
    const volatile bool holds = true;
    for (auto _ : *runningState) {
        EXPECT_TRUE(holds) << "the value holds";
    }
}

namespace {

// The loop of the case below, on the thread that the test starts; named like the cases, so that
// a callgrind run that counts only the cases' functions counts it too.
void locCaseLoopOnAThread() {
    const volatile bool holds = true;
    for (auto _ : *runningState) {
        EXPECT_TRUE(holds) << "the value holds";
    }
}

}  // namespace

// The same check on another thread of the running test.
TEST(GtestBench, PassingCheckOnAThread) {
    std::thread(locCaseLoopOnAThread).join();
}

// GoogleTest keeps every failure until the test ends: the case bounds its iterations.
TEST(GtestBench, FailingChecks) {
    const volatile bool holds = false;
    for (auto _ : *runningState) {
        for (std::int32_t check = 0; check < framework::kFailingBatch; ++check) {
            EXPECT_TRUE(holds) << "the value does not hold";
        }
    }
}

// Both values, read from memory by every check, as EXPECT_EQ prints them on failure.
TEST(GtestBench, PassingEqual) {
    const volatile int a = 3;
    const volatile int b = 3;
    for (auto _ : *runningState) {
        EXPECT_EQ(a, b);
    }
}

TEST(GtestBench, FailingEquals) {
    const volatile int a = 3;
    const volatile int b = 4;
    for (auto _ : *runningState) {
        for (std::int32_t check = 0; check < framework::kFailingBatch; ++check) {
            EXPECT_EQ(a, b);
        }
    }
}

namespace {

const testing::TestSuite* locFindSuite(const char* name) {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int index = 0; index < unit.total_test_suite_count(); ++index) {
        if (std::strcmp(unit.GetTestSuite(index)->name(), name) == 0) {
            return unit.GetTestSuite(index);
        }
    }
    return nullptr;
}

// Runs the tests that `pattern` selects, as a test program's main would.
int locRunSelected(const char* pattern) {
    GTEST_FLAG_SET(filter, pattern);
    return RUN_ALL_TESTS();
}

// Each iteration is one passing check; the run around the loop is not timed.
void locCasePassingCheck(benchmark::State& state) {
    runningState = &state;
    const int status = locRunSelected("GtestBench.PassingCheck");
    runningState = nullptr;
    if (status != 0 || testing::UnitTest::GetInstance()->successful_test_count() != 1) {
        state.SkipWithError("the passing check did not pass");
    }
    framework::SetItems(state, 1);
}

void locCasePassingEqual(benchmark::State& state) {
    runningState = &state;
    const int status = locRunSelected("GtestBench.PassingEqual");
    runningState = nullptr;
    if (status != 0 || testing::UnitTest::GetInstance()->successful_test_count() != 1) {
        state.SkipWithError("the passing check did not pass");
    }
    framework::SetItems(state, 1);
}

// Each iteration is one passing check on a thread of the running test.
void locCasePassingCheckOnAThread(benchmark::State& state) {
    runningState = &state;
    const int status = locRunSelected("GtestBench.PassingCheckOnAThread");
    runningState = nullptr;
    if (status != 0 || testing::UnitTest::GetInstance()->successful_test_count() != 1) {
        state.SkipWithError("the passing check did not pass");
    }
    framework::SetItems(state, 1);
}

// Each iteration makes kFailingBatch failing checks in the running test; each failure is
// recorded in the test's result as it would be in any run.
void locFailingIn(benchmark::State& state, const char* name) {
    runningState = &state;
    locRunSelected((std::string("GtestBench.") + name).c_str());
    runningState = nullptr;
    const testing::TestSuite* const suite = locFindSuite("GtestBench");
    const testing::TestInfo* test = nullptr;
    for (int index = 0; suite != nullptr && index < suite->total_test_count(); ++index) {
        if (std::strcmp(suite->GetTestInfo(index)->name(), name) == 0) {
            test = suite->GetTestInfo(index);
        }
    }
    if (test == nullptr || test->result()->total_part_count() != state.iterations() * framework::kFailingBatch) {
        state.SkipWithError("not every failing check was recorded");
    }
    framework::SetItems(state, framework::kFailingBatch);
}

void locCaseFailingCheck(benchmark::State& state) {
    locFailingIn(state, "FailingChecks");
}

void locCaseFailingEqual(benchmark::State& state) {
    locFailingIn(state, "FailingEquals");
}

// Each iteration is one RUN_ALL_TESTS with a filter that selects the generated empty tests;
// the time is shared among those tests.
void locCaseEmptyTests(benchmark::State& state) {
    const testing::TestSuite* const suite = locFindSuite(framework::kGtestEmptySuite);
    const std::int64_t count = suite == nullptr ? 0 : suite->total_test_count();
    GTEST_FLAG_SET(filter, std::string(framework::kGtestEmptySuite) + ".*");
    bool passed = count > 0;
    for (auto _ : state) {
        passed = RUN_ALL_TESTS() == 0 && passed;
    }
    if (!passed || testing::UnitTest::GetInstance()->successful_test_count() != count) {
        state.SkipWithError("the empty tests did not all pass");
    }
    framework::SetItems(state, count);
}

}  // namespace

namespace framework {

void RegisterGtestCases(Mode mode) {
    // GoogleTest wants its own initialisation before the first run; its own flags are not
    // taken from this program's command line.
    int argc = 1;
    char name[] = "fixture_compare";
    char* argv[] = {name, nullptr};
    testing::InitGoogleTest(&argc, argv);
    // No console output: each run is timed at the quietest report GoogleTest offers.
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());

    RegisterCase("gtest", kPassingCheck, locCasePassingCheck, Kind::Check, mode);
    RegisterCase("gtest", kPassingCheckOnThread, locCasePassingCheckOnAThread, Kind::Check, mode);
    RegisterCase("gtest", kFailingCheck, locCaseFailingCheck, Kind::Failing, mode);
    RegisterCase("gtest", kPassingEqual, locCasePassingEqual, Kind::Check, mode);
    RegisterCase("gtest", kFailingEqual, locCaseFailingEqual, Kind::Failing, mode);
    RegisterCase("gtest", kEmptyTest, locCaseEmptyTests, Kind::Run, mode);
}

}  // namespace framework
