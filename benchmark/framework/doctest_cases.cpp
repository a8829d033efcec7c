#define DOCTEST_CONFIG_IMPLEMENT
#include "benchmark/framework/framework_cases.h"

#include <benchmark/benchmark.h>
#include <doctest/doctest.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace {

// The state whose loop the running check test drives; set only while that test runs.
benchmark::State* runningState = nullptr;

// The totals of the last run, kept by the reporter below.
doctest::TestRunStats lastRun;

// Prints nothing: each run is timed at the quietest report, as GoogleTest's is with its
// printer removed (doctest's own --quiet still formats its whole console report into a
// stream that discards it). A failure's message is still made, as any reporter that
// shows it would make it: the decomposed expression and any INFO scopes, as text.
struct SilentReporter : doctest::IReporter {
    explicit SilentReporter(const doctest::ContextOptions&) {}
    void report_query(const doctest::QueryData&) override {}
    void test_run_start() override {}
    void test_run_end(const doctest::TestRunStats& stats) override { lastRun = stats; }
    void test_case_start(const doctest::TestCaseData&) override {}
    void test_case_reenter(const doctest::TestCaseData&) override {}
    void test_case_end(const doctest::CurrentTestCaseStats&) override {}
    void test_case_exception(const doctest::TestCaseException&) override {}
    void subcase_start(const doctest::SubcaseSignature&) override {}
    void subcase_end() override {}
    void log_assert(const doctest::AssertData& data) override {
        if (data.m_failed) {
            message.str(std::string());
            message << data.m_expr << data.m_decomp;
            for (int index = 0; index < get_num_active_contexts(); ++index) {
                get_active_contexts()[index]->stringify(&message);
            }
            benchmark::DoNotOptimize(message.tellp());
        }
    }
    void log_message(const doctest::MessageData&) override {}
    void test_case_skipped(const doctest::TestCaseData&) override {}

    std::ostringstream message;
};

}  // namespace

DOCTEST_REGISTER_REPORTER("silent", 0, SilentReporter);

// The timed loop runs inside the test body, so each iteration is one check in a running test.
// The condition is a volatile bool, read from memory by every check, so that the optimiser
// can neither fold nor hoist it; every framework's checks read theirs the same way. The check
// is doctest's common one, whose message is the decomposed expression (CHECK_MESSAGE opens an
// INFO scope for every check, passing ones included).
TEST_SUITE("DoctestBench") {
    TEST_CASE("PassingCheck") {
        const volatile bool holds = true;
        for (auto _ : *runningState) {
            CHECK(holds);
        }
    }

    // Both values, read from memory by every check, as the decomposed expression shows them.
    TEST_CASE("PassingEqual") {
        const volatile int a = 3;
        const volatile int b = 3;
        for (auto _ : *runningState) {
            CHECK(a == b);
        }
    }

    TEST_CASE("FailingEquals") {
        const volatile int a = 3;
        const volatile int b = 4;
        for (auto _ : *runningState) {
            for (std::int32_t check = 0; check < framework::kFailingBatch; ++check) {
                CHECK(a == b);
            }
        }
    }

    // Every failure goes to the reporter as it happens; doctest keeps none of them.
    TEST_CASE("FailingChecks") {
        const volatile bool holds = false;
        for (auto _ : *runningState) {
            for (std::int32_t check = 0; check < framework::kFailingBatch; ++check) {
                CHECK(holds);
            }
        }
    }
}

namespace {

// Runs the tests of `suite` that `name` selects (all of them for null), as a test
// program's main would, and gives back its exit status.
int locRunSelected(const char* suite, const char* name) {
    static doctest::Context context;
    context.clearFilters();
    context.addFilter("reporters", "silent");
    context.addFilter("test-suite", suite);
    if (name != nullptr) {
        context.addFilter("test-case", name);
    }
    return context.run();
}

void locCasePassingCheck(benchmark::State& state) {
    runningState = &state;
    const int status = locRunSelected("DoctestBench", "PassingCheck");
    runningState = nullptr;
    if (status != 0 || lastRun.numAsserts != state.iterations()) {
        state.SkipWithError("the passing checks were not all counted");
    }
    framework::SetItems(state, 1);
}

void locCasePassingEqual(benchmark::State& state) {
    runningState = &state;
    const int status = locRunSelected("DoctestBench", "PassingEqual");
    runningState = nullptr;
    if (status != 0 || lastRun.numAsserts != state.iterations()) {
        state.SkipWithError("the passing checks were not all counted");
    }
    framework::SetItems(state, 1);
}

void locFailingIn(benchmark::State& state, const char* name) {
    runningState = &state;
    locRunSelected("DoctestBench", name);
    runningState = nullptr;
    if (lastRun.numAssertsFailed != state.iterations() * framework::kFailingBatch) {
        state.SkipWithError("not every failing check was counted");
    }
    framework::SetItems(state, framework::kFailingBatch);
}

void locCaseFailingCheck(benchmark::State& state) {
    locFailingIn(state, "FailingChecks");
}

void locCaseFailingEqual(benchmark::State& state) {
    locFailingIn(state, "FailingEquals");
}

// Each iteration is one run that selects the generated empty tests by their suite; the
// time is shared among those tests.
void locCaseEmptyTests(benchmark::State& state) {
    locRunSelected(framework::kDoctestEmptySuite, nullptr);
    const std::int64_t count = lastRun.numTestCasesPassingFilters;
    bool passed = count > 0;
    for (auto _ : state) {
        passed = locRunSelected(framework::kDoctestEmptySuite, nullptr) == 0 && passed;
    }
    if (!passed || lastRun.numTestCasesPassingFilters != count) {
        state.SkipWithError("the empty tests did not all pass");
    }
    framework::SetItems(state, count);
}

}  // namespace

namespace framework {

void RegisterDoctestCases(Mode mode) {
    RegisterCase("doctest", kPassingCheck, locCasePassingCheck, Kind::Check, mode);
    RegisterCase("doctest", kFailingCheck, locCaseFailingCheck, Kind::Failing, mode);
    RegisterCase("doctest", kPassingEqual, locCasePassingEqual, Kind::Check, mode);
    RegisterCase("doctest", kFailingEqual, locCaseFailingEqual, Kind::Failing, mode);
    RegisterCase("doctest", kEmptyTest, locCaseEmptyTests, Kind::Run, mode);
}

}  // namespace framework
