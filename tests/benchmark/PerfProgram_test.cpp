#include "benchmark/PerfProgram.h"
#include "tests/cowstring/failing_new.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

// std::cout's text in a fixed array while a run is watched: a growing string would itself
// allocate, and its refusal would be the stream's to swallow.
class FixedText : public std::streambuf {
public:
    FixedText() { setp(data, data + sizeof data); }
    std::string text() const { return std::string(pbase(), pptr()); }

private:
    char data[16384];
};

class CoutCapture {
public:
    CoutCapture() : saved(std::cout.rdbuf(&buffer)) {}
    ~CoutCapture() { std::cout.rdbuf(saved); }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;
    std::string text() const { return buffer.text(); }

private:
    FixedText buffer;
    std::streambuf* saved;
};

TEST(PerfProgram, EveryRefusalOfTheHeapEndsWithAMessage) {
    std::uint64_t total = 0;
    {
        CoutCapture out;
        std::ostringstream err;
        const std::uint64_t before = failing_new::calls();
        ASSERT_EQ(bump_arenas::RunPerfProgram(err), 0);
        total = failing_new::calls() - before;
        EXPECT_EQ(err.str(), "");
    }
    // Fifty arenas, and the names and durations of five workloads.
    ASSERT_GE(total, 50u);
    for (std::uint64_t n = 1; n <= total; ++n) {
        std::ostringstream err;
        int status = 0;
        std::string text;
        {
            CoutCapture out;
            failing_new::failAt(n);
            status = bump_arenas::RunPerfProgram(err);
            failing_new::failAt(0);
            text = out.text();
        }
        EXPECT_EQ(status, 1) << "allocation " << n;
        EXPECT_EQ(err.str(), "bump_perf: out of memory (std::bad_alloc)\n") << "allocation " << n;
        // Only whole blocks, those of the workloads that ran before.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n') % 5, 0) << text;
    }
}

}  // namespace
