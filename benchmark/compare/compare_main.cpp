#include "benchmark/compare/compare_cases.h"

#include <benchmark/benchmark.h>

#include <iostream>

namespace {

// Passes every run to the console as usual and keeps its time per item for the tables.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            const auto items = run.counters.find("items_per_second");
            if (items == run.counters.end() || items->second.value <= 0) {
                continue;
            }
            timings[run.benchmark_name()] = 1e9 / items->second.value;
        }
    }

    compare::Timings timings;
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

    std::cout << '\n';
    compare::PrintArenaTable(reporter.timings, std::cout);
    compare::PrintHandleTable(reporter.timings, std::cout);
    return 0;
}
