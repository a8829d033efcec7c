#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace compare {

// Nanoseconds per item (per allocation, per copy, per check) of every finished run, by run name.
using Timings = std::map<std::string, double>;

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

    Timings timings() const {
        Timings all = singles;
        for (const auto& entry : medians) {
            all[entry.first] = entry.second;
        }
        return all;
    }

private:
    Timings singles;
    Timings medians;
};

}  // namespace compare
