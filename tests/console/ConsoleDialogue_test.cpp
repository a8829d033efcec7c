#include "console/ConsoleDialogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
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
        garbage.push_back(byte % 5 == 0   ? '\n'
                          : byte % 3 == 0 ? static_cast<char>('0' + byte % 10)
                                          : static_cast<char>(byte));
    }
    const std::string capacityPrompt = "Please enter size of heap required (1024 reccomended): ";
    for (const std::string& prefix : {std::string(), std::string("1024\n")}) {
        const Outcome outcome = converse(prefix + garbage);
        if (outcome.status == 1) {
            // Only the capacity can end it with a failure, and only before the menu.
            EXPECT_EQ(outcome.out, capacityPrompt);
            EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        } else {
            EXPECT_EQ(outcome.status, 0);
            EXPECT_EQ(outcome.err, "");
            // It ends at a prompt: at the end of the input or after the exit item.
            const std::string tail = outcome.out.substr(outcome.out.rfind('\n') + 1);
            EXPECT_TRUE(tail == "Please enter your choice here: " || tail == "Please enter integer value: " ||
                        tail == "Please enter double value: ")
                << tail;
        }
        if (!prefix.empty()) {
            EXPECT_EQ(outcome.status, 0);
            EXPECT_EQ(outcome.out.rfind(capacityPrompt + "-----", 0), 0u);
        }
    }
}

// Takes `room` characters, then refuses every further one, as a full device does.
class FullBuffer : public std::streambuf {
public:
    explicit FullBuffer(std::size_t room) : room_(room) {}
    std::string text;

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()) || text.size() == room_) {
            return traits_type::eof();
        }
        text.push_back(traits_type::to_char_type(c));
        return c;
    }

private:
    std::size_t room_;
};

TEST(ConsoleDialogue, AFailedWriteEndsItBeforeTheNextRead) {
    const std::string input = "1024\n1\n256\n4\n5\n";
    const std::string full = converse(input).out;
    const std::string firstMenu = full.substr(0, full.find("Please enter your choice here: "));
    struct Case {
        std::size_t room;
        std::streamoff read;  // how far into the input the dialogue got
    };
    const Case cases[] = {
        {0, 0},                                    // the capacity prompt is lost: nothing is read
        {firstMenu.size() - 1, 4},                 // the last menu line is lost: only the capacity is read
        {full.find("Integer allocated") + 3, 10},  // a result line is lost: no further choice is read
        {full.size() - 1, 12},                     // the last prompt is lost: the exit item is not read
    };
    for (const Case& c : cases) {
        std::istringstream in(input);
        FullBuffer buffer(c.room);
        std::ostream out(&buffer);
        std::ostringstream err;
        EXPECT_EQ(RunConsoleDialogue(in, out, err), 1) << c.room;
        EXPECT_EQ(err.str(), "") << "the caller reports it";
        EXPECT_EQ(buffer.text, full.substr(0, c.room));
        in.clear();
        EXPECT_EQ(in.tellg(), c.read) << c.room;
    }
}

}  // namespace
