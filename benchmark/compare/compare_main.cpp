#include "benchmark/compare/CollectingReporter.h"
#include "benchmark/compare/compare_cases.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <utility>

#include <malloc.h>
#include <regex.h>
#include <unistd.h>

namespace compare {

std::vector<CountCase>& CountCases() {
    static std::vector<CountCase> cases;
    return cases;
}

}  // namespace compare

namespace {

// The two sizes each case runs at under callgrind: N allocations in one pass, or a number of
// passes of one copy each (fewer: a 64 KiB copy counts 64 Ki instructions under callgrind).
const std::int64_t allocationCounts[] = {2048, 10240};
const std::int64_t passCounts[] = {256, 1280};

// Runs every case at both sizes, each time between a reset and a dump of callgrind's
// counters, under a description "bump <name> <items>" that instructions.sh reads back.
// A first pass at the larger size runs the code paths that happen once (symbol binding,
// heap growth) outside the figures. Outside Valgrind the client requests do nothing.
int countInstructions(const std::string& filter) {
    for (const compare::CountCase& c : compare::CountCases()) {
        if (c.name.find(filter) == std::string::npos) {
            continue;
        }
        const std::int64_t* const sizes = c.by == compare::CountBy::Argument ? allocationCounts : passCounts;
        for (int pass = 0; pass < 3; ++pass) {
            const std::int64_t size = sizes[pass == 1 ? 0 : 1];
            compare::CountState state(c.by == compare::CountBy::Argument ? size : c.argument,
                                      c.by == compare::CountBy::Argument ? 1 : size);
            // The description is made before the counters start: its cost depends on the
            // length of the case's name, and would otherwise count among the case's.
            const std::string description = "bump " + c.name + " " + std::to_string(size);
            if (pass > 0) {
                CALLGRIND_ZERO_STATS;
            }
            c.run(state);
            if (pass > 0) {
                CALLGRIND_DUMP_STATS_AT(description.c_str());
            }
            if (state.error != nullptr) {
                std::cerr << c.name << ": " << state.error << '\n';
                return 1;
            }
        }
    }
    return 0;
}

// Reads "<name> <items> <instructions>" lines and prints the tables in instructions per item:
// the difference between the two sizes of each case over the difference in items.
int printInstructionTables(const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "cannot read " << path << '\n';
        return 1;
    }
    std::map<std::string, std::map<std::int64_t, double>> counts;
    std::string name;
    std::int64_t items = 0;
    double instructions = 0;
    while (in >> name >> items >> instructions) {
        counts[name][items] = instructions;
    }
    compare::Timings perItem;
    for (const auto& entry : counts) {
        if (entry.second.size() != 2) {
            std::cerr << entry.first << ": expected two sizes\n";
            return 1;
        }
        const auto& small = *entry.second.begin();
        const auto& large = *entry.second.rbegin();
        const double marginal = (large.second - small.second) / static_cast<double>(large.first - small.first);
        perItem[entry.first] = {marginal, marginal, marginal};
    }
    std::cout << "Instructions per item under valgrind --tool=callgrind: the difference between " << allocationCounts[0]
              << " and " << allocationCounts[1] << " allocations, or " << passCounts[0] << " and " << passCounts[1]
              << " copies\n\n";
    compare::PrintArenaTable(perItem, compare::Unit::Instructions, std::cout);
    compare::PrintContainerTable(perItem, compare::Unit::Instructions, std::cout);
    compare::PrintHandleTable(perItem, compare::Unit::Instructions, std::cout);
    return 0;
}

// Whether Google Benchmark's filter (an extended regular expression, or its negation after
// '-') selects `name`. POSIX regex: std::regex trips g++'s uninitialized-use warning under
// the sanitizers.
bool filterSelects(const std::string& filter, const std::string& name) {
    if (filter.empty() || filter == "all") {
        return true;
    }
    const bool negated = filter[0] == '-';
    regex_t pattern;
    if (regcomp(&pattern, filter.c_str() + (negated ? 1 : 0), REG_EXTENDED | REG_NOSUB) != 0) {
        return false;
    }
    const bool found = regexec(&pattern, name.c_str(), 0, nullptr, 0) == 0;
    regfree(&pattern);
    return found != negated;
}

// Takes --benchmark_out=<file> (and --benchmark_out_format=json) out of the arguments: the
// report is written by this program, so that the cases run in two passes still make one
// JSON document. Returns false on a format other than JSON.
bool takeReportFlags(int& argc, char** argv, std::string& file) {
    const std::string out = "--benchmark_out=";
    const std::string format = "--benchmark_out_format=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(out, 0) == 0) {
            file = arg.substr(out.size());
        } else if (arg.rfind(format, 0) == 0) {
            if (arg.substr(format.size()) != "json") {
                std::cerr << "bump_compare writes its --benchmark_out report as JSON only\n";
                return false;
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The heap's conditions are fixed, so that no figure depends on what ran before: freed
    // memory is never given back to the system (so a fill does not fault in pages that the
    // previous one returned), and blocks of 128 KiB or more always come from mmap (the
    // threshold no longer moves with what was freed).
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);

    compare::RegisterArenaCases();
    compare::RegisterContainerCases();
    compare::RegisterHandleCases();

    // Two modes of our own, read before Google Benchmark's flags: --instructions[=<part of a
    // case name>] (run under callgrind by instructions.sh) and --instruction_table=<counts>.
    const char* const countFlag = "--instructions";
    if (argc == 2 && std::strncmp(argv[1], countFlag, std::strlen(countFlag)) == 0 &&
        (argv[1][std::strlen(countFlag)] == '\0' || argv[1][std::strlen(countFlag)] == '=')) {
        compare::RegisterThreadCase();
        const char* const rest = argv[1] + std::strlen(countFlag);
        return countInstructions(*rest == '=' ? rest + 1 : "");
    }
    const char* const tableFlag = "--instruction_table=";
    if (argc == 2 && std::strncmp(argv[1], tableFlag, std::strlen(tableFlag)) == 0) {
        return printInstructionTables(argv[1] + std::strlen(tableFlag));
    }

    std::string reportFile;
    if (!takeReportFlags(argc, argv, reportFile)) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::ofstream report;
    if (!reportFile.empty()) {
        report.open(reportFile);
        if (!report) {
            std::cerr << "cannot write " << reportFile << '\n';
            return 1;
        }
    }
    compare::CollectingReporter reporter(reportFile.empty() ? nullptr : &report);
    // Every case that keeps the process single-threaded, in the order the flags ask for
    // (--benchmark_enable_random_interleaving shuffles them), then the one that starts a thread.
    const std::string filter = benchmark::GetBenchmarkFilter();
    benchmark::RunSpecifiedBenchmarks(&reporter, filter);
    const std::string threadCase = compare::RegisterThreadCase();
    if (filterSelects(filter, threadCase)) {
        benchmark::RunSpecifiedBenchmarks(&reporter, "^" + threadCase + "$");
    }
    reporter.finish();
    benchmark::Shutdown();

    const compare::Timings timings = reporter.timings();
    std::cout << '\n';
    compare::PrintArenaTable(timings, compare::Unit::Nanoseconds, std::cout);
    compare::PrintContainerTable(timings, compare::Unit::Nanoseconds, std::cout);
    compare::PrintHandleTable(timings, compare::Unit::Nanoseconds, std::cout);
    return 0;
}
