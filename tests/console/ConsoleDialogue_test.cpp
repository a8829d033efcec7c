#include "console/ConsoleDialogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    std::string out;
    std::string err;
    int status;
};

Outcome converse(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunConsoleDialogue(in, out, err);
    return {out.str(), err.str(), status};
}

std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> transcriptNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(BUMP_TRANSCRIPTS)) {
        if (entry.path().extension() == ".in") {
            names.push_back(entry.path().stem().string());
        }
    }
    return names;
}

class Transcript : public ::testing::TestWithParam<std::string> {};

// Each file pair is a whole dialogue: exact stdout, exit status, and stderr only on failure.
TEST_P(Transcript, MatchesByteForByte) {
    const fs::path base = fs::path(BUMP_TRANSCRIPTS) / GetParam();
    const fs::path statusFile = fs::path(base).replace_extension(".status");
    const int expectedStatus = fs::exists(statusFile) ? std::stoi(slurp(statusFile)) : 0;

    const Outcome outcome = converse(slurp(fs::path(base).replace_extension(".in")));
    EXPECT_EQ(outcome.out, slurp(fs::path(base).replace_extension(".out")));
    EXPECT_EQ(outcome.status, expectedStatus);
    if (expectedStatus == 0) {
        EXPECT_EQ(outcome.err, "");
    } else {
        // One line of our own, on stderr alone.
        ASSERT_FALSE(outcome.err.empty());
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Transcript, ::testing::ValuesIn(transcriptNames()),
                         [](const auto& info) { return info.param; });

TEST(ConsoleDialogue, ExitItemStopsWithoutFurtherOutput) {
    const Outcome outcome = converse("1024\n5\n1\n256\n");
    EXPECT_EQ(outcome.status, 0);
    const std::string prompt = "Please enter your choice here: ";
    EXPECT_EQ(outcome.out.rfind(prompt), outcome.out.size() - prompt.size());
}

TEST(ConsoleDialogue, ArbitraryBytesEndTheDialogue) {
    // A deterministic stream of garbage, with digits and line ends mixed in: the dialogue
    // must come to an end on its own, whatever it meets.
    std::string garbage;
    std::uint32_t state = 12345;
    for (int i = 0; i < 1 << 16; ++i) {
        state = state * 1103515245u + 12345u;
        const unsigned byte = (state >> 16) & 0xFFu;
        garbage.push_back(byte % 5 == 0 ? '\n' : byte % 3 == 0 ? static_cast<char>('0' + byte % 10)
                                                               : static_cast<char>(byte));
    }
    for (const std::string& prefix : {std::string(), std::string("1024\n")}) {
        const Outcome outcome = converse(prefix + garbage);
        EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << outcome.status;
    }
}

}  // namespace
