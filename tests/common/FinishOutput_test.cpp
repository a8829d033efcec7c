// The programs' last step: a write that was lost anywhere before it ends the program with
// the message and status 1, however the loss shows.
#include "common/FinishOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

struct Outcome {
    int status;
    std::string err;
};

// `file` is the C stream under `out`; `spoil` marks a loss on either before the last step.
template <typename Spoil>
Outcome finish(int status, Spoil spoil) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    std::ostringstream out;
    std::ostringstream err;
    out << "report\n";
    std::fputs("report\n", file);
    spoil(out, file);
    const int result = bump_arenas::FinishOutput("prog", status, out, file, err);
    std::fclose(file);
    return {result, err.str()};
}

TEST(FinishOutput, EveryLostWriteEndsWithTheMessageAndStatusOne) {
    const std::string message = "prog: cannot write standard output\n";
    struct Case {
        const char* what;
        void (*spoil)(std::ostringstream&, std::FILE*);
    };
    const Case cases[] = {
        {"the C++ stream failed a write", [](std::ostringstream& out, std::FILE*) { out.setstate(std::ios::badbit); }},
        {"the C++ stream's failbit", [](std::ostringstream& out, std::FILE*) { out.setstate(std::ios::failbit); }},
        // A write refused earlier: the error indicator stays although the final flush succeeds.
        {"the C stream's error indicator, its flush succeeding",
         [](std::ostringstream&, std::FILE* file) {
             std::fflush(file);
             std::FILE* reader = std::freopen(nullptr, "r", file);
             ASSERT_EQ(reader, file);
             EXPECT_EQ(std::fputc('x', file), EOF);
             ASSERT_NE(std::ferror(file), 0);
             ASSERT_EQ(std::fflush(file), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const int status : {0, 2}) {
            const Outcome outcome = finish(status, c.spoil);
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(outcome.err, message);
        }
    }
}

TEST(FinishOutput, NothingLostKeepsTheStatusAndSaysNothing) {
    for (const int status : {0, 1, 2}) {
        const Outcome outcome = finish(status, [](std::ostringstream&, std::FILE*) {});
        EXPECT_EQ(outcome.status, status);
        EXPECT_EQ(outcome.err, "");
    }
}

}  // namespace
