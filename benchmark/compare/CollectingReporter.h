#pragma once

#include "benchmark/compare/compare_cases.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <ostream>
#include <vector>

#include <unistd.h>

namespace compare {

// Passes every run to the console as usual and keeps its time per item for the tables.
// With --benchmark_repetitions the median of the repetitions is kept with the fastest and
// slowest of them, not the last one.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // Colour only on a terminal, so that a saved report is plain text. With `report`, every
    // run also goes to a JSON report there, one document for all the passes.
    explicit CollectingReporter(std::ostream* report)
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {
        if (report != nullptr) {
            json.SetOutputStream(report);
            json.SetErrorStream(&std::cerr);
            writing = true;
        }
    }

    bool ReportContext(const Context& context) override {
        if (writing && !contextWritten) {
            json.ReportContext(context);
            contextWritten = true;
        }
        return ConsoleReporter::ReportContext(context);
    }

    // Closes the JSON report after the last pass.
    void finish() {
        if (contextWritten) {
            json.Finalize();
        }
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        if (writing) {
            json.ReportRuns(runs);
        }
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const auto items = run.counters.find("items_per_second");
            if (items == run.counters.end() || items->second.value <= 0) {
                continue;
            }
            // A rate: the slowest repetition has the smallest one.
            const double ns = 1e9 / items->second.value;
            Figure& figure = (run.run_type == Run::RT_Aggregate ? aggregated : singles)[run.run_name.str()];
            if (run.run_type != Run::RT_Aggregate) {
                figure = {ns, ns, ns};
            } else if (run.aggregate_name == "median") {
                figure.median = ns;
            } else if (run.aggregate_name == "min") {
                figure.max = ns;
            } else if (run.aggregate_name == "max") {
                figure.min = ns;
            }
        }
    }

    Timings timings() const {
        Timings all = singles;
        for (const auto& entry : aggregated) {
            all[entry.first] = entry.second;
        }
        return all;
    }

private:
    benchmark::JSONReporter json;
    bool writing = false;
    bool contextWritten = false;
    Timings singles;
    Timings aggregated;
};

}  // namespace compare
