#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// The cases of bump_compare come in families, each in a source file of its own, and each
// family prints its own table of ratios once every case has run.
namespace compare {

// One figure per run name: the median of the repetitions and their extremes. The time tables
// hold nanoseconds per item (allocation, copy, element); the instruction tables hold
// instructions per item, where min and max equal the median.
struct Figure {
    double median = 0;
    double min = 0;
    double max = 0;
};
using Timings = std::map<std::string, Figure>;

// What a table reads: nanoseconds from Google Benchmark, or instructions from callgrind.
enum class Unit { Nanoseconds, Instructions };

// Stands in for benchmark::State when a case runs once under callgrind: `for (auto _ : state)`
// makes `iterations` passes, and range(0) is the case's argument.
class CountState {
public:
    CountState(std::int64_t argument, std::int64_t iterations) : argument(argument), passes(iterations) {}

    // Like benchmark::State's, a value that the loop never reads (hence [[maybe_unused]] there).
    struct Pass {};
    class Iterator {
    public:
        explicit Iterator(std::int64_t left) : left(left) {}
        bool operator!=(const Iterator& other) const { return left != other.left; }
        void operator++() { --left; }
        Pass operator*() const { return {}; }

    private:
        std::int64_t left;
    };
    Iterator begin() const { return Iterator(passes); }
    Iterator end() const { return Iterator(0); }

    std::int64_t range(int) const { return argument; }
    std::int64_t iterations() const { return passes; }
    void SetItemsProcessed(std::int64_t) {}
    void SetLabel(const std::string&) {}
    void SkipWithError(const char* message) { error = message; }
    const char* error = nullptr;

private:
    std::int64_t argument;
    std::int64_t passes;
};

// How a case is counted: by its argument (N allocations in one pass, between two values of N)
// or by its passes (one copy per pass, between two numbers of passes). Either way the
// difference between two sizes of one run is the cost of the items alone, setup excluded.
enum class CountBy { Argument, Passes };

// A case registered with Google Benchmark under `name`/arg for every argument, and kept for
// the instruction count under `name`/arg or `name`/marginal.
struct CountCase {
    std::string name;
    std::int64_t argument;
    CountBy by;
    std::function<void(CountState&)> run;
};
std::vector<CountCase>& CountCases();

// Registers `body`, a generic lambda taking either state, under `name` with each argument (or
// none), with min and max among the statistics of its repetitions.
template <typename Body>
void AddCase(const std::string& name, const std::vector<std::int64_t>& arguments, CountBy by, Body body) {
    benchmark::internal::Benchmark* b =
        benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& state) { body(state); });
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
    for (const std::int64_t argument : arguments) {
        b->Arg(argument);
        // Counted by argument, a case is counted once, as "<name>/marginal": the difference
        // between two fills is one figure for every N.
        if (by == CountBy::Passes || argument == arguments.front()) {
            CountCases().push_back({name + "/" + (by == CountBy::Passes ? std::to_string(argument) : "marginal"),
                                    argument, by, [body](CountState& state) { body(state); }});
        }
    }
    if (arguments.empty()) {
        CountCases().push_back({name, 0, by, [body](CountState& state) { body(state); }});
    }
}

// Arena allocations against the floor, std::pmr, malloc and new (arena_cases.cpp).
void RegisterArenaCases();
void PrintArenaTable(const Timings& timings, Unit unit, std::ostream& out);

// Standard containers on the default allocator, std::pmr's resources and both arenas
// through arena_resource and arena_allocator (container_cases.cpp).
void RegisterContainerCases();
void PrintContainerTable(const Timings& timings, Unit unit, std::ostream& out);

// temp_ref against std::shared_ptr, my_string against std::string, memcpy (handle_cases.cpp).
// The case that starts the process's first thread is registered on its own, to run after
// every other case (whose shared_ptr runs must see a single-threaded process); it returns
// that case's name.
void RegisterHandleCases();
const char* RegisterThreadCase();
void PrintHandleTable(const Timings& timings, Unit unit, std::ostream& out);

}  // namespace compare
