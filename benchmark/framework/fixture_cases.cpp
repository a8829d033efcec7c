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

// a == b, read from memory by every check: as CHECK, which logs both values on failure, and
// as TEST_CONDITION, which logs its text alone.
TEST(FixtureBench, PassingEqual) {
    const volatile int a = 3;
    const volatile int b = 3;
    for (auto _ : *runningState) {
        CHECK(a == b);
    }
}

TEST(FixtureBench, PassingEqualCondition) {
    const volatile int a = 3;
    const volatile int b = 3;
    for (auto _ : *runningState) {
        TEST_CONDITION(a == b, "the values are equal");
    }
}

TEST(FixtureBench, PassingEqualRequire) {
    const volatile int a = 3;
    const volatile int b = 3;
    for (auto _ : *runningState) {
        REQUIRE(a == b);
    }
}

TEST(FixtureBench, FailingEquals) {
    const volatile int a = 3;
    const volatile int b = 4;
    for (std::int32_t check = 0; check < framework::kFailingBatch; ++check) {
        CHECK(a == b);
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

// A passing check of the test `name` of FixtureBench, as locCasePassingCheck.
void locPassingIn(benchmark::State& state, const char* name, const TestFixture& test) {
    runningState = &state;
    const bool passed = TestFixture::ExecuteAllTests("FixtureBench", name, TestFixture::Silent);
    runningState = nullptr;
    if (!passed || test.NumTests() != state.iterations()) {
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

void locCasePassingEqual(benchmark::State& state) {
    locPassingIn(state, "PassingEqual", FixtureBenchPassingEqualInstance);
}

void locCasePassingEqualCondition(benchmark::State& state) {
    locPassingIn(state, "PassingEqualCondition", FixtureBenchPassingEqualConditionInstance);
}

void locCasePassingEqualRequire(benchmark::State& state) {
    locPassingIn(state, "PassingEqualRequire", FixtureBenchPassingEqualRequireInstance);
}

// As locCaseFailingCheck, each message with both values: "... Failed. [3 == 4]".
void locCaseFailingEqual(benchmark::State& state) {
    TestFixture& test = FixtureBenchFailingEqualsInstance;
    for (auto _ : state) {
        benchmark::DoNotOptimize(test.ExecuteTest());
    }
    const bool logged = locLoggedMessages(test) == framework::kFailingBatch &&
                        std::strstr(reinterpret_cast<const char*>(test.GetFirstError()) + sizeof(void*),
                                    "Condition [a == b] Failed. [3 == 4]") != nullptr;
    if (test.NumErrors() != framework::kFailingBatch || !logged) {
        state.SkipWithError("not every failing check logged its message with both values");
    }
    framework::SetItems(state, framework::kFailingBatch);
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
    RegisterCase("fixture", kPassingEqual, locCasePassingEqual, Kind::Check, mode);
    RegisterCase("fixture", kPassingEqualCondition, locCasePassingEqualCondition, Kind::Check, mode);
    RegisterCase("fixture", kPassingEqualRequire, locCasePassingEqualRequire, Kind::Check, mode);
    RegisterCase("fixture", kFailingEqual, locCaseFailingEqual, Kind::Failing, mode);
    RegisterCase("fixture", kEmptyTest, locCaseEmptyTests, Kind::Run, mode);
    RegisterCase("fixture", kEmptyTestInProgram, locCaseEmptyTestsInProgram, Kind::Run, mode);
}

}  // namespace framework
