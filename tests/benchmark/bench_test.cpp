/*
 * Checks the text and the timing loop of the benchmark helpers: Results turns a list of durations
 * into a fixed block of lines, and Run calls a workload ten times before printing such a block.
 * Output is read from a stream handed in, or from std::cout redirected for the length of a test.
 * Exact figures are compared only for fixed durations, since measured ones vary.
 */
#include "benchmark/bench.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The figures arrive as strings, so a comparison covers number formatting as well as the values.
std::string block(const std::string& name, const std::string& mean, const std::string& median,
                  const std::string& runs) {
    return "Benchmark: " + name + "\nMean: " + mean + "\nMedian: " + median + "\nRuns: " + runs +
           "\n------------------------------\n";
}

// Sends std::cout to a string for the life of the object.
class CaptureCout {
public:
    CaptureCout() : saved(std::cout.rdbuf(text.rdbuf())) {}
    // The destructor body runs before the members are destroyed, so std::cout gets its own buffer
    // back while the temporary one still exists.
    ~CaptureCout() { std::cout.rdbuf(saved); }
    std::string str() const { return text.str(); }

private:
    // Must stay declared before saved, whose initializer already hands this stream's buffer to
    // std::cout.
    std::ostringstream text;
    std::streambuf* saved;
};

TEST(BenchResults, MeanAndUpperMedianOfTheSortedCopy) {
    struct Case {
        std::vector<double> durations;
        const char* mean;
        const char* median;
        const char* runs;
    };
    // The median is the element at index n / 2 after sorting: ten values give index 5, which is 6,
    // and {4, 1} sorts to {1, 4} with index 1, which is 4.
    const Case cases[] = {
        {{7, 2, 10, 1, 5, 3, 9, 4, 8, 6}, "5.5", "6", "10"},  // even count: the upper middle
        {{3, 1, 2}, "2", "2", "3"},
        {{4, 1}, "2.5", "4", "2"},
        {{0.0412}, "0.0412", "0.0412", "1"},
        {{0.000045}, "4.5e-05", "4.5e-05", "1"},  // below 0.0001: exponent notation
        {{0.0001}, "0.0001", "0.0001", "1"},
        {{123.4567891}, "123.457", "123.457", "1"},  // six significant digits
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        const std::vector<double> before = c.durations;
        bench::Results("case", c.durations, out);
        EXPECT_EQ(out.str(), block("case", c.mean, c.median, c.runs));
        EXPECT_EQ(c.durations, before);  // the caller's run order is kept
    }
}

TEST(BenchResults, TheShortFormWritesToStandardOutput) {
    CaptureCout capture;
    bench::Results("Small block benchmark", {3, 1, 2});
    EXPECT_EQ(capture.str(), block("Small block benchmark", "2", "2", "3"));
}

// Shared with a plain function that can capture nothing, so the test sets it to zero before use.
int calls = 0;
void countCall() {
    ++calls;
}

TEST(BenchRun, TimesTenCallsThenPrintsOneBlock) {
    calls = 0;
    CaptureCout capture;
    bench::Run(std::string("counted"), countCall);
    EXPECT_EQ(calls, 10);
    const std::string out = capture.str();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(out.rfind("Benchmark: counted\nMean: ", 0), 0u);
    EXPECT_NE(out.find("\nRuns: 10\n------------------------------\n"), std::string::npos);
}

// The figures are milliseconds: a workload that sleeps 5 ms must print at least 5, and far
// less than the 5000 that microseconds would give. The bounds are a unit's, not a speed's.
TEST(BenchRun, PrintsMilliseconds) {
    CaptureCout capture;
    bench::Run(std::string("sleeps"), [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    const std::string out = capture.str();
    for (const char* label : {"\nMean: ", "\nMedian: "}) {
        const std::size_t at = out.find(label);
        ASSERT_NE(at, std::string::npos) << out;
        // std::stod stops at the newline after the figure, so the rest of the block does no harm.
        const double milliseconds = std::stod(out.substr(at + std::string(label).size()));
        EXPECT_GE(milliseconds, 5.0) << label;
        EXPECT_LT(milliseconds, 1000.0) << label;
    }
}

TEST(BenchRun, PassesItsFurtherArgumentsToEveryCall) {
    CaptureCout capture;
    int sum = 0;
    bench::Run(
        std::string("args"), [&sum](int a, int b) { sum += a * b; }, 3, 4);
    // Each call adds 3 * 4 = 12, and ten calls make 120; a warm-up call or a skipped one would
    // change the sum.
    EXPECT_EQ(sum, 120);
}

TEST(BenchRun, AnExceptionPassesThroughAndNothingIsPrinted) {
    CaptureCout capture;
    int run = 0;
    auto failThird = [&run] {
        if (++run == 3) {
            throw std::runtime_error("workload failed");
        }
    };
    // The third call throws, so the count of 3 shows that the loop stopped there, and the empty
    // capture shows that no partial report came out.
    EXPECT_THROW(bench::Run(std::string("fails"), failThird), std::runtime_error);
    EXPECT_EQ(run, 3);
    EXPECT_EQ(capture.str(), "");
}

}  // namespace
