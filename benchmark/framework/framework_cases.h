#pragma once

#include "benchmark/compare/CollectingReporter.h"

#include <cstdint>
#include <ostream>

// fixture_compare: our test framework and GoogleTest doing the same work, each in a source
// file that sees only its own framework, and one table of both at the end.
namespace framework {

// Failing checks made per timed iteration. Our framework's log holds all of them, so every
// one of them writes its message; the log is emptied by the next run of the test.
constexpr std::int32_t kFailingBatch = 50;
// Timed iterations of a failing-check case: a bound, since GoogleTest keeps every failure
// of a test in memory until the test ends.
constexpr std::int64_t kFailingIterations = 2000;

// The group that holds the generated empty tests of each framework.
constexpr const char* kFixtureEmptyGroup = "FixtureEmpty";
constexpr const char* kGtestEmptySuite = "GtestEmpty";

// Run names; the table looks them up in the reporter's timings.
constexpr const char* kPassingCheck = "passing_check";
constexpr const char* kFailingCheck = "failing_check";
constexpr const char* kEmptyTest = "empty_test_in_run";
// Our test program's runner (fixture_main's) over the same tests; GoogleTest's run is the same as above.
constexpr const char* kEmptyTestInProgram = "empty_test_in_program_run";

// Our framework's cases (fixture_cases.cpp), named "fixture/<case>".
void RegisterFixtureCases();
// GoogleTest's cases (gtest_cases.cpp), named "gtest/<case>". Initialises GoogleTest and
// removes its console printer, so its runs print nothing.
void RegisterGtestCases();

// Both frameworks side by side with the ratio and whether ours is the faster (framework_main.cpp).
void PrintFrameworkTable(const compare::Timings& timings, std::ostream& out);

}  // namespace framework
