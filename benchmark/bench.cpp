/*
 * Reduces a list of run times to mean and median and writes them as a text block; the two-argument
 * form forwards to the stream form, which does the work.
 */
#include "benchmark/bench.h"

#include <algorithm>
#include <iostream>

namespace bench {

void Results(const std::string& name, const std::vector<double>& durations) {
    Results(name, durations, std::cout);
}

void Results(const std::string& name, const std::vector<double>& durations, std::ostream& out) {
    double sum = 0.0;
    for (const double d : durations) {
        sum += d;
    }
    const double mean = sum / static_cast<double>(durations.size());

    std::vector<double> sorted(durations);
    std::sort(sorted.begin(), sorted.end());
    // Sorted {4, 1, 3, 2} is {1, 2, 3, 4}; index 4 / 2 = 2 gives 3, not the average 2.5. An empty
    // list would have no element here.
    const double median = sorted[sorted.size() / 2];

    out << "Benchmark: " << name << std::endl;
    out << "Mean: " << mean << std::endl;
    out << "Median: " << median << std::endl;
    out << "Runs: " << durations.size() << std::endl;
    out << "------------------------------" << std::endl;
}

}  // namespace bench
