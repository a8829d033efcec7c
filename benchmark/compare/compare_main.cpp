#include "benchmark/compare/CollectingReporter.h"
#include "benchmark/compare/compare_cases.h"

#include <benchmark/benchmark.h>

#include <iostream>

int main(int argc, char** argv) {
    compare::RegisterArenaCases();
    compare::RegisterHandleCases();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    compare::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const compare::Timings timings = reporter.timings();
    std::cout << '\n';
    compare::PrintArenaTable(timings, std::cout);
    compare::PrintHandleTable(timings, std::cout);
    return 0;
}
