#include "benchmark/compare/CollectingReporter.h"
#include "benchmark/framework/framework_cases.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// The median (or single) time of "<framework>/<case>", with or without a suffix such as
// "/iterations:2000"; negative when the case did not run.
double locTiming(const compare::Timings& timings, const std::string& framework, const char* name) {
    const std::string key = framework + "/" + name;
    for (const auto& entry : timings) {
        if (entry.first == key || entry.first.compare(0, key.size() + 1, key + "/") == 0) {
            return entry.second.median;
        }
    }
    return -1;
}

}  // namespace

namespace framework {

void RegisterCase(const char* framework, const char* name, void (*function)(benchmark::State&), Kind kind, Mode mode) {
    benchmark::internal::Benchmark* const registered =
        benchmark::RegisterBenchmark((std::string(framework) + "/" + name).c_str(), function);
    if (kind == Kind::Failing) {
        registered->Iterations(mode == Mode::Timed ? kFailingIterations : kCountedFailing);
    } else if (mode == Mode::Counted) {
        registered->Iterations(kind == Kind::Check ? kCountedChecks : kCountedRuns);
    }
}

void PrintFrameworkTable(const compare::Timings& timings, std::ostream& out) {
    struct Row {
        const char* ours;
        const char* theirs;
        const char* label;
    };
    const Row rows[] = {
        {kPassingCheck, kPassingCheck, "one passing check"},
        {kFailingCheck, kFailingCheck, "one failing check with its message"},
        {kEmptyTest, kEmptyTest, "an empty test in a run"},
        {kEmptyTestInProgram, kEmptyTest, "the same through fixture_main's runner"},
    };
    out << "Test framework beside GoogleTest: ns per item; ! marks a missed target\n"
        << "(target: ours faster than GoogleTest in every row)\n";
    char line[160];
    std::snprintf(line, sizeof line, "%-38s %12s %12s %14s\n", "case", "fixture", "GoogleTest", "GoogleTest/ours");
    out << line;
    for (const Row& row : rows) {
        const double ours = locTiming(timings, "fixture", row.ours);
        const double theirs = locTiming(timings, "gtest", row.theirs);
        if (ours <= 0 || theirs <= 0) {
            std::snprintf(line, sizeof line, "%-38s %12s\n", row.label, "not run");
        } else {
            std::snprintf(line, sizeof line, "%-38s %12.2f %12.2f %13.2fx%s\n", row.label, ours, theirs, theirs / ours,
                          ours < theirs ? "" : "!");
        }
        out << line;
    }
}

}  // namespace framework

int main(int argc, char** argv) {
    // --instructions (ours, taken out before Google Benchmark reads the rest): fixed iterations.
    framework::Mode mode = framework::Mode::Timed;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--instructions") == 0) {
            mode = framework::Mode::Counted;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    framework::RegisterFixtureCases(mode);
    framework::RegisterGtestCases(mode);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    compare::CollectingReporter reporter(nullptr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::cout << '\n';
    framework::PrintFrameworkTable(reporter.timings(), std::cout);
    return 0;
}
