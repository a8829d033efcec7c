#pragma once

#include "benchmark/compare/compare_cases.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ostream>

// fixture_compare: our test framework, GoogleTest, doctest and Catch2 doing the same work,
// each in a source file that sees only its own framework, and one table of all four at the end.
namespace framework {

// How a case's iterations are chosen: by Google Benchmark, to time it, or fixed, so that a
// run under callgrind counts the same instructions every time (--instructions).
enum class Mode { Timed, Counted };

// The kinds of case, which differ in their iteration counts.
enum class Kind {
    Check,    // one check an iteration
    Failing,  // kFailingBatch failing checks an iteration
    Run,      // one run of the empty tests an iteration
};

// Registers `function` as "<framework>/<name>" with the iterations that `mode` gives `kind`.
void RegisterCase(const char* framework, const char* name, void (*function)(benchmark::State&), Kind kind, Mode mode);

// Items of a finished case: `perIteration` in each iteration (shown as per_iteration).
inline void SetItems(benchmark::State& state, std::int64_t perIteration) {
    state.SetItemsProcessed(state.iterations() * perIteration);
    state.counters["per_iteration"] = static_cast<double>(perIteration);
}

// Failing checks made per timed iteration. Our framework's log holds all of them, so every
// one of them writes its message; the log is emptied by the next run of the test.
constexpr std::int32_t kFailingBatch = 50;
// Timed iterations of a failing-check case are fixed too: GoogleTest keeps every failure of
// a test in memory until the test ends.
constexpr std::int64_t kFailingIterations = 2000;
// Fixed iterations under --instructions: enough that what a case does once (GoogleTest's run
// around the timed loop, for one) is a small share of the count.
constexpr std::int64_t kCountedChecks = 10000000;
constexpr std::int64_t kCountedFailing = 200;
constexpr std::int64_t kCountedRuns = 20;

// The group that holds the generated empty tests of each framework.
constexpr const char* kFixtureEmptyGroup = "FixtureEmpty";
constexpr const char* kGtestEmptySuite = "GtestEmpty";
constexpr const char* kDoctestEmptySuite = "DoctestEmpty";
constexpr const char* kCatch2EmptyTag = "CatchEmpty";

// Run names; the table looks them up in the reporter's timings.
constexpr const char* kPassingCheck = "passing_check";
// The same check made on a thread that the running test started (ours and GoogleTest only:
// doctest and Catch2 2 do not take checks from other threads).
constexpr const char* kPassingCheckOnThread = "passing_check_on_another_thread";
constexpr const char* kFailingCheck = "failing_check";
constexpr const char* kEmptyTest = "empty_test_in_run";
// A comparison of two volatile ints that keeps both values for its failure message:
// CHECK(a == b) in ours, doctest and Catch2, EXPECT_EQ(a, b) in GoogleTest.
constexpr const char* kPassingEqual = "passing_equal";
constexpr const char* kFailingEqual = "failing_equal";
// Ours only: the same comparison as TEST_CONDITION(a == b, "..."), which keeps no values.
constexpr const char* kPassingEqualCondition = "passing_equal_condition";
// Ours only: the same comparison as the fatal REQUIRE(a == b).
constexpr const char* kPassingEqualRequire = "passing_equal_require";
// Our test program's runner (fixture_main's) over the same tests; GoogleTest's run is the same as above.
constexpr const char* kEmptyTestInProgram = "empty_test_in_program_run";

// Our framework's cases (fixture_cases.cpp), named "fixture/<case>".
void RegisterFixtureCases(Mode mode);
// GoogleTest's cases (gtest_cases.cpp), named "gtest/<case>". Initialises GoogleTest and
// removes its console printer, so its runs print nothing.
void RegisterGtestCases(Mode mode);
// doctest's and Catch2's cases (doctest_cases.cpp, catch2_cases.cpp), "doctest/<case>" and
// "catch2/<case>", each run through a reporter that prints nothing.
void RegisterDoctestCases(Mode mode);
void RegisterCatch2Cases(Mode mode);

// The four side by side, each with its spread, the ratio of the fastest peer to ours and
// whether ours is the fastest (framework_main.cpp).
void PrintFrameworkTable(const compare::Timings& timings, std::ostream& out);

}  // namespace framework
