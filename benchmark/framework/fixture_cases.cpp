#include "benchmark/framework/framework_cases.h"

#include "fixture/TestFixture.h"
#include "fixture/TestProgram.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The state whose loop the running check test drives; set only while that test runs.
benchmark::State* runningState = nullptr;

}  // namespace

// The timed loop runs inside the test body, so each iteration is one check on a running fixture.
// The condition is a volatile bool, read from memory by every check, so that the optimiser
// can neither fold nor hoist it; both frameworks' checks read theirs the same way.
TEST(FixtureBench, PassingCheck) {
    const volatile bool holds = true;
    for (auto _ : *runningState) {
        TEST_CONDITION(holds, "the value holds");
    }
}

namespace {

// The loop of the case below, on the thread that the test starts; named like the cases, so that
// a callgrind run that counts only the cases' functions counts it too.
void locCaseLoopOnAThread() {
    const volatile bool holds = true;
    for (auto _ : *runningState) {
        TEST_CONDITION(holds, "the value holds");
    }
}

}  // namespace

// The same check on another thread of the running test: counted on it, out of line.
TEST(FixtureBench, PassingCheckOnAThread) {
    std::thread(locCaseLoopOnAThread).join();
}

// One run fails every check; the next run empties the log again, so no message is dropped.
TEST(FixtureBench, FailingChecks) {
    const volatile bool holds = false;
    for (std::int32_t check = 0; check < framework::kFailingBatch; ++check) {
        TEST_CONDITION(holds, "the value does not hold");
    }
}

namespace {

std::int32_t locLoggedMessages(const TestFixture& test) {
    std::int32_t count = 0;
    for (const unsigned char* entry = test.GetFirstError(); entry != test.GetLastError(); ++count) {
        unsigned char* next = nullptr;
        std::memcpy(&next, entry, sizeof next);  // the link word may be unaligned
        entry = next;
    }
    return count;
}

// Each iteration is one passing check; the run around the loop is not timed.
void locCasePassingCheck(benchmark::State& state) {
    runningState = &state;
    const bool passed = TestFixture::ExecuteAllTests("FixtureBench", "PassingCheck", TestFixture::Silent);
    runningState = nullptr;
    if (!passed || FixtureBenchPassingCheckInstance.NumTests() != state.iterations()) {
        state.SkipWithError("the passing checks were not all counted");
    }
    framework::SetItems(state, 1);
}

// Each iteration is one passing check on a thread of the running test; the thread's start
// and end are outside the timed loop.
void locCasePassingCheckOnAThread(benchmark::State& state) {
    runningState = &state;
    const bool passed = TestFixture::ExecuteAllTests("FixtureBench", "PassingCheckOnAThread", TestFixture::Silent);
    runningState = nullptr;
    if (!passed || FixtureBenchPassingCheckOnAThreadInstance.NumTests() != state.iterations()) {
        state.SkipWithError("the passing checks were not all counted");
    }
    framework::SetItems(state, 1);
}

// Each iteration runs the test of kFailingBatch failing checks: the checks, their messages
// in the log and the test's own run (counters, log cursor, Setup and TearDown), which is
// shared among the batch.
void locCaseFailingCheck(benchmark::State& state) {
    TestFixture& test = FixtureBenchFailingChecksInstance;
    for (auto _ : state) {
        benchmark::DoNotOptimize(test.ExecuteTest());
    }
    if (test.NumErrors() != framework::kFailingBatch || locLoggedMessages(test) != framework::kFailingBatch) {
        state.SkipWithError("not every failing check logged its message");
    }
    framework::SetItems(state, framework::kFailingBatch);
}

// Each iteration is one run of the runner over the registry at the Silent level, selecting
// the generated empty tests by their group; the time is shared among those tests.
void locCaseEmptyTests(benchmark::State& state) {
    std::int64_t count = 0;
    for (const TestFixture* test = TestFixture::GetFirstTest(); test != nullptr; test = test->GetNextTest()) {
        count += std::strcmp(test->TestGroup(), framework::kFixtureEmptyGroup) == 0 ? 1 : 0;
    }
    bool passed = count > 0;
    for (auto _ : state) {
        passed = TestFixture::ExecuteAllTests(framework::kFixtureEmptyGroup, nullptr, TestFixture::Silent) && passed;
    }
    if (!passed) {
        state.SkipWithError("the empty tests did not all pass");
    }
    framework::SetItems(state, count);
}

// Each iteration is one call of the test program's runner, as fixture_main makes it, with
// --quiet and a filter that selects the generated empty tests.
void locCaseEmptyTestsInProgram(benchmark::State& state) {
    const std::string filter = std::string("--filter=") + framework::kFixtureEmptyGroup + ".*";
    const char* const argv[] = {"fixture_compare", "--quiet", filter.c_str(), nullptr};
    std::int64_t count = 0;
    for (const TestFixture* test = TestFixture::GetFirstTest(); test != nullptr; test = test->GetNextTest()) {
        count += std::strcmp(test->TestGroup(), framework::kFixtureEmptyGroup) == 0 ? 1 : 0;
    }
    bool passed = count > 0;
    for (auto _ : state) {
        passed = bump_arenas::RunTestProgram(3, argv, stdout, stderr) == 0 && passed;
    }
    if (!passed) {
        state.SkipWithError("the empty tests did not all pass");
    }
    framework::SetItems(state, count);
}

}  // namespace

namespace framework {

void RegisterFixtureCases(Mode mode) {
    RegisterCase("fixture", kPassingCheck, locCasePassingCheck, Kind::Check, mode);
    RegisterCase("fixture", kPassingCheckOnThread, locCasePassingCheckOnAThread, Kind::Check, mode);
    RegisterCase("fixture", kFailingCheck, locCaseFailingCheck, Kind::Failing, mode);
    RegisterCase("fixture", kEmptyTest, locCaseEmptyTests, Kind::Run, mode);
    RegisterCase("fixture", kEmptyTestInProgram, locCaseEmptyTestsInProgram, Kind::Run, mode);
}

}  // namespace framework
