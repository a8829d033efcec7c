#include "benchmark/compare/compare_cases.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>

#include <unistd.h>

namespace {

// Passes every run to the console as usual and keeps its time per item for the tables.
// With --benchmark_repetitions the median of the repetitions is kept, not the last one.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // Colour only on a terminal, so that a saved report is plain text.
    CollectingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred) {
                continue;
            }
            const auto items = run.counters.find("items_per_second");
            if (items == run.counters.end() || items->second.value <= 0) {
                continue;
            }
            (median ? medians : singles)[run.run_name.str()] = 1e9 / items->second.value;
        }
    }

    compare::Timings timings() const {
        compare::Timings all = singles;
        for (const auto& entry : medians) {
            all[entry.first] = entry.second;
        }
        return all;
    }

private:
    compare::Timings singles;
    compare::Timings medians;
};

}  // namespace

int main(int argc, char** argv) {
    compare::RegisterArenaCases();
    compare::RegisterHandleCases();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const compare::Timings timings = reporter.timings();
    std::cout << '\n';
    compare::PrintArenaTable(timings, std::cout);
    compare::PrintHandleTable(timings, std::cout);
    return 0;
}
