/*
 * Turns a command line into benchmark runs and a closing comparison table. The arguments first fix
 * the mode, which every registration then uses to choose iteration counts. Google Benchmark runs
 * the selected cases and hands their results to one reporter, which gathers timings and remembers
 * errors. The table finds those timings again purely by run name, so the names used at
 * registration and in the table's rows have to agree. The exit status is 1 for an unrecognised
 * argument or a failed case, otherwise 0.
 */
#include "benchmark/compare/CollectingReporter.h"
#include "benchmark/framework/framework_cases.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The figure of "<framework>/<case>", with or without a suffix such as "/iterations:2000";
// a median of 0 when the case did not run.
compare::Figure locFigure(const compare::Timings& timings, const std::string& framework, const char* name) {
    const std::string key = framework + "/" + name;
    for (const auto& entry : timings) {
        // The slash is part of the compared prefix, so "fixture/passing_equal" accepts
        // "fixture/passing_equal/iterations:2000" but not "fixture/passing_equal_condition". The
        // first match wins.
        if (entry.first == key || entry.first.compare(0, key.size() + 1, key + "/") == 0) {
            return entry.second;
        }
    }
    return {};
}

// "median [fastest-slowest]" of the repetitions, to three or more significant digits, or
// "not run".
std::string locCell(const compare::Figure& figure) {
    char text[96];
    if (figure.median <= 0) {
        std::snprintf(text, sizeof text, "not run");
    } else {
        // The median alone picks the decimals for all three numbers: 123.4 prints as 123, 45.67 as
        // 45.7 and 3.141 as 3.14.
        const int decimals = figure.median >= 100 ? 0 : figure.median >= 10 ? 1 : 2;
        std::snprintf(text, sizeof text, "%.*f [%.*f-%.*f]", decimals, figure.median, decimals, figure.min, decimals,
                      figure.max);
    }
    return text;
}

// Also notes whether any case ended with an error (a case that finds its work was not done
// skips with one), so that the program's status says so.
class CheckingReporter : public compare::CollectingReporter {
public:
    CheckingReporter() : CollectingReporter(nullptr) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Sticky across calls: a later batch without errors must not clear an earlier failure.
            failed = failed || run.error_occurred;
        }
        // The base class still has to see the runs, or the table would have no timings to look up.
        CollectingReporter::ReportRuns(runs);
    }

    bool failed = false;
};

}  // namespace

namespace framework {

void RegisterCase(const char* framework, const char* name, void (*function)(benchmark::State&), Kind kind, Mode mode) {
    // The library owns the registered object; this pointer only configures it.
    benchmark::internal::Benchmark* const registered =
        benchmark::RegisterBenchmark((std::string(framework) + "/" + name).c_str(), function);
    // The fastest and slowest repetition beside the median, for the table's spread.
    registered->ComputeStatistics("min",
                                  [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    registered->ComputeStatistics("max",
                                  [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
    // Failing cases get a fixed count in both modes: 2000 iterations of 50 checks when timed, 200
    // when counted. The other kinds have theirs fixed only when counted; when timed, the library
    // chooses.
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
    // The two names differ where a form exists only in ours: it is set against the peers' plain
    // equality check.
    const Row rows[] = {
        {kPassingCheck, kPassingCheck, "one passing check"},
        {kPassingCheckOnThread, kPassingCheckOnThread, "the same on another thread of the test"},
        {kFailingCheck, kFailingCheck, "one failing check with its message"},
        {kPassingEqual, kPassingEqual, "one passing CHECK(a == b)"},
        {kPassingEqualCondition, kPassingEqual, "the same as TEST_CONDITION(a == b)"},
        {kPassingEqualRequire, kPassingEqual, "the same as REQUIRE(a == b)"},
        {kFailingEqual, kFailingEqual, "one failing CHECK(a == b), both values"},
        {kEmptyTest, kEmptyTest, "an empty test in a run"},
        {kEmptyTestInProgram, kEmptyTest, "the same through fixture_main's runner"},
    };
    const char* const peers[] = {"gtest", "doctest", "catch2"};
    out << "Test frameworks side by side: ns per item, median [fastest-slowest] of the repetitions;\n"
        << "best peer/ours is the fastest peer's median over ours (target: ours the fastest, above 1)\n";
    char line[256];
    std::snprintf(line, sizeof line, "%-38s %-22s %-22s %-22s %-22s %s\n", "case", "fixture", "GoogleTest", "doctest",
                  "Catch2", "best peer/ours");
    out << line;
    for (const Row& row : rows) {
        const compare::Figure ours = locFigure(timings, "fixture", row.ours);
        std::string cells[3];
        // Zero means that no peer with a figure has been found yet; peers that did not run are
        // passed over.
        double best = 0;
        for (int peer = 0; peer < 3; ++peer) {
            const compare::Figure theirs = locFigure(timings, peers[peer], row.theirs);
            cells[peer] = locCell(theirs);
            if (theirs.median > 0 && (best <= 0 || theirs.median < best)) {
                best = theirs.median;
            }
        }
        char ratio[32] = "-";
        if (ours.median > 0 && best > 0) {
            // With ours at 2.0 and the best peer at 3.0 this gives "1.50x met"; a tie gives "1.00x
            // missed", as the comparison is strict. The dash stays when either side has no figure.
            std::snprintf(ratio, sizeof ratio, "%.2fx %s", best / ours.median, ours.median < best ? "met" : "missed");
        }
        std::snprintf(line, sizeof line, "%-38s %-22s %-22s %-22s %-22s %s\n", row.label, locCell(ours).c_str(),
                      cells[0].c_str(), cells[1].c_str(), cells[2].c_str(), ratio);
        out << line;
    }
}

}  // namespace framework

int main(int argc, char** argv) {
    // --instructions (ours, taken out before Google Benchmark reads the rest): fixed iterations.
    framework::Mode mode = framework::Mode::Timed;
    // Starts at 1 to keep the program name. As kept never exceeds i, compacting in place
    // overwrites no argument still to be read.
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
    framework::RegisterDoctestCases(mode);
    framework::RegisterCatch2Cases(mode);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    CheckingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::cout << '\n';
    framework::PrintFrameworkTable(reporter.timings(), std::cout);
    // Checked after the table, so the cases that did succeed are still shown.
    if (reporter.failed) {
        std::cerr << "fixture_compare: a case did not do its work (see its error above)\n";
        return 1;
    }
    return 0;
}
