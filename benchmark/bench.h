#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Timing harness of bump_perf: ten wall-clock runs of a workload, then one report block.
namespace bench {

// Prints the block for one workload to std::cout: name, mean, median (the upper middle
// value for an even count) and run count, in milliseconds. `durations` must not be empty;
// it is read only, in the caller's order.
void Results(const std::string& name, const std::vector<double>& durations);
// The same block written to `out`.
void Results(const std::string& name, const std::vector<double>& durations, std::ostream& out);

// Times ten calls of `callable(args...)` with the system clock, then prints their block.
// Each timed interval holds the call alone; an exception from the callable passes through
// and nothing is printed.
template <typename Callable, typename... Args>
void Run(const std::string& name, Callable callable, Args... args) {
    constexpr int runs = 10;
    std::vector<double> durations;
    durations.reserve(runs);
    for (int run = 0; run < runs; ++run) {
        const auto t0 = std::chrono::system_clock::now();
        callable(args...);
        const auto t1 = std::chrono::system_clock::now();
        const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
        durations.push_back(static_cast<double>(ns) / 1000000.0);
    }
    Results(name, durations);
}

}  // namespace bench
