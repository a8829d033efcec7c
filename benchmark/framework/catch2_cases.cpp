#define CATCH_CONFIG_RUNNER
#include "benchmark/framework/framework_cases.h"

#include <benchmark/benchmark.h>
#include <catch2/catch.hpp>

#include <cstdint>
#include <set>
#include <string>

namespace {

// The state whose loop the running check test drives; set only while that test runs.
benchmark::State* runningState = nullptr;

// The totals of the last run, kept by the reporter below.
Catch::Totals lastRun;

// Prints nothing: each run is timed at the quietest report, as GoogleTest's is with its
// printer removed; Catch2 offers no silent reporter. A failure's message is still made,
// as any reporter that shows it would make it: the check as written and its expansion.
class SilentReporter : public Catch::IStreamingReporter {
public:
    explicit SilentReporter(const Catch::ReporterConfig&) {}
    static std::string getDescription() { return "reports nothing"; }
    static std::set<Catch::Verbosity> getSupportedVerbosities() { return {Catch::Verbosity::Normal}; }

    Catch::ReporterPreferences getPreferences() const override { return {}; }
    void noMatchingTestCases(const std::string&) override {}
    void testRunStarting(const Catch::TestRunInfo&) override {}
    void testGroupStarting(const Catch::GroupInfo&) override {}
    void testCaseStarting(const Catch::TestCaseInfo&) override {}
    void sectionStarting(const Catch::SectionInfo&) override {}
    void assertionStarting(const Catch::AssertionInfo&) override {}
    bool assertionEnded(const Catch::AssertionStats& stats) override {
        if (!stats.assertionResult.isOk()) {
            std::string message = stats.assertionResult.getExpressionInMacro();
            message += stats.assertionResult.getExpandedExpression();
            benchmark::DoNotOptimize(message.data());
        }
        return true;
    }
    void sectionEnded(const Catch::SectionStats&) override {}
    void testCaseEnded(const Catch::TestCaseStats&) override {}
    void testGroupEnded(const Catch::TestGroupStats&) override {}
    void testRunEnded(const Catch::TestRunStats& stats) override { lastRun = stats.totals; }
    void skipTest(const Catch::TestCaseInfo&) override {}
};

}  // namespace

CATCH_REGISTER_REPORTER("silent", SilentReporter)

// The timed loop runs inside the test body, so each iteration is one check in a running test.
// The condition is a volatile bool, read from memory by every check, so that the optimiser
// can neither fold nor hoist it; every framework's checks read theirs the same way. Catch2's
// check takes no message: it shows the decomposed expression instead.
TEST_CASE("CatchBench.PassingCheck", "[CatchBench]") {
    const volatile bool holds = true;
    for (auto _ : *runningState) {
        CHECK(holds);
    }
}

// Every failure goes to the reporter as it happens; Catch2 keeps only the counts.
// Both values, read from memory by every check, as the expansion shows them.
TEST_CASE("CatchBench.PassingEqual", "[CatchBench]") {
    const volatile int a = 3;
    const volatile int b = 3;
    for (auto _ : *runningState) {
        CHECK(a == b);
    }
}

TEST_CASE("CatchBench.FailingEquals", "[CatchBench]") {
    const volatile int a = 3;
    const volatile int b = 4;
    for (auto _ : *runningState) {
        for (std::int32_t check = 0; check < framework::kFailingBatch; ++check) {
            CHECK(a == b);
        }
    }
}

TEST_CASE("CatchBench.FailingChecks", "[CatchBench]") {
    const volatile bool holds = false;
    for (auto _ : *runningState) {
        for (std::int32_t check = 0; check < framework::kFailingBatch; ++check) {
            CHECK(holds);
        }
    }
}

namespace {

// Runs the tests that `selection` (a test name or a tag) selects, as a test program's main
// would, and gives back its exit status.
int locRunSelected(const char* selection) {
    static Catch::Session session;
    Catch::ConfigData data;
    data.reporterName = "silent";
    data.testsOrTags = {selection};
    session.useConfigData(data);
    return session.run();
}

void locCasePassingCheck(benchmark::State& state) {
    runningState = &state;
    const int status = locRunSelected("CatchBench.PassingCheck");
    runningState = nullptr;
    if (status != 0 || lastRun.assertions.passed != static_cast<std::uint64_t>(state.iterations())) {
        state.SkipWithError("the passing checks were not all counted");
    }
    framework::SetItems(state, 1);
}

void locCasePassingEqual(benchmark::State& state) {
    runningState = &state;
    const int status = locRunSelected("CatchBench.PassingEqual");
    runningState = nullptr;
    if (status != 0 || lastRun.assertions.passed != static_cast<std::uint64_t>(state.iterations())) {
        state.SkipWithError("the passing checks were not all counted");
    }
    framework::SetItems(state, 1);
}

void locFailingIn(benchmark::State& state, const char* name) {
    runningState = &state;
    locRunSelected(name);
    runningState = nullptr;
    if (lastRun.assertions.failed != static_cast<std::uint64_t>(state.iterations() * framework::kFailingBatch)) {
        state.SkipWithError("not every failing check was counted");
    }
    framework::SetItems(state, framework::kFailingBatch);
}

void locCaseFailingCheck(benchmark::State& state) {
    locFailingIn(state, "CatchBench.FailingChecks");
}

void locCaseFailingEqual(benchmark::State& state) {
    locFailingIn(state, "CatchBench.FailingEquals");
}

// Each iteration is one run that selects the generated empty tests by their tag; the time
// is shared among those tests.
void locCaseEmptyTests(benchmark::State& state) {
    const std::string tag = std::string("[") + framework::kCatch2EmptyTag + "]";
    locRunSelected(tag.c_str());
    const std::uint64_t count = lastRun.testCases.passed;
    bool passed = count > 0;
    for (auto _ : state) {
        passed = locRunSelected(tag.c_str()) == 0 && passed;
    }
    if (!passed || lastRun.testCases.passed != count) {
        state.SkipWithError("the empty tests did not all pass");
    }
    framework::SetItems(state, static_cast<std::int64_t>(count));
}

}  // namespace

namespace framework {

void RegisterCatch2Cases(Mode mode) {
    RegisterCase("catch2", kPassingCheck, locCasePassingCheck, Kind::Check, mode);
    RegisterCase("catch2", kFailingCheck, locCaseFailingCheck, Kind::Failing, mode);
    RegisterCase("catch2", kPassingEqual, locCasePassingEqual, Kind::Check, mode);
    RegisterCase("catch2", kFailingEqual, locCaseFailingEqual, Kind::Failing, mode);
    RegisterCase("catch2", kEmptyTest, locCaseEmptyTests, Kind::Run, mode);
}

}  // namespace framework
