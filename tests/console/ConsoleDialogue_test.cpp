#include "console/ConsoleDialogue.h"

#include <gtest/gtest.h>
#include <ext/stdio_sync_filebuf.h>

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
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
    const int status = bump_arenas::RunConsoleDialogue(in, out, err);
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
        EXPECT_EQ(bump_arenas::RunConsoleDialogue(in, out, err), 1) << c.room;
        EXPECT_EQ(err.str(), "") << "the caller reports it";
        EXPECT_EQ(buffer.text, full.substr(0, c.room));
        in.clear();
        EXPECT_EQ(in.tellg(), c.read) << c.room;
    }
}

// A C stream that serves `text` and then either ends or fails with EIO, read through the
// same kind of buffer as std::cin's, so the dialogue sees what it sees on a real descriptor.
class ScriptedInput {
public:
    ScriptedInput(std::string text, bool fails) : text_(std::move(text)), fails_(fails) {
        file_ = fopencookie(this, "r", {&ScriptedInput::read, nullptr, nullptr, nullptr});
    }
    ~ScriptedInput() { std::fclose(file_); }
    ScriptedInput(const ScriptedInput&) = delete;
    ScriptedInput& operator=(const ScriptedInput&) = delete;

    std::FILE* file() const { return file_; }

private:
    static ssize_t read(void* cookie, char* buffer, std::size_t size) {
        auto* self = static_cast<ScriptedInput*>(cookie);
        if (self->at_ == self->text_.size()) {
            if (self->fails_) {
                errno = EIO;
                return -1;
            }
            return 0;
        }
        const std::size_t n = std::min(size, self->text_.size() - self->at_);
        std::memcpy(buffer, self->text_.data() + self->at_, n);
        self->at_ += n;
        return static_cast<ssize_t>(n);
    }

    std::string text_;
    bool fails_;
    std::size_t at_ = 0;
    std::FILE* file_;
};

TEST(ConsoleDialogue, AFailedReadIsNotTheEndOfInput) {
    // The text read before the failure, and the prompt at which it strikes.
    const struct {
        const char* input;
        const char* prompt;
    } cases[] = {
        {"", "Please enter size of heap required (1024 reccomended): "},
        {"10", "Please enter your choice here: "},  // within the capacity's token
        {"1024\n", "Please enter your choice here: "},
        {"1024\n1\n", "Please enter integer value: "},
        {"1024\n2\n", "Please enter double value: "},
        {"1024\n1\nx", "Please enter your choice here: "},  // while a bad token's line is dropped
        {"1024\n7", "Please enter your choice here: "},
    };
    for (const auto& c : cases) {
        for (const bool fails : {false, true}) {
            ScriptedInput input(c.input, fails);
            __gnu_cxx::stdio_sync_filebuf<char> buffer(input.file());
            std::istream in(&buffer);
            std::ostringstream out;
            std::ostringstream err;
            const int status = bump_arenas::RunConsoleDialogue(in, out, err, input.file());
            const std::string text = out.str();
            EXPECT_EQ(text.substr(text.size() - std::strlen(c.prompt)), c.prompt) << c.input;
            if (fails) {
                EXPECT_EQ(status, 1) << c.input;
                EXPECT_EQ(err.str(), "bump_console: cannot read standard input: Input/output error\n") << c.input;
            } else {
                EXPECT_EQ(status, 0) << c.input;
                EXPECT_EQ(err.str(), "") << c.input;
            }
        }
    }
}

// Endless NUL bytes, counting what is taken.
class EndlessZeros : public std::streambuf {
public:
    std::size_t taken = 0;

protected:
    int_type underflow() override {
        std::memset(chunk, 0, sizeof chunk);
        taken += sizeof chunk;
        setg(chunk, chunk, chunk + sizeof chunk);
        return traits_type::to_int_type(chunk[0]);
    }

private:
    char chunk[64];
};

TEST(ConsoleDialogue, ABadCapacityEndsItWithoutReadingTheRestOfItsLine) {
    EndlessZeros zeros;
    std::istream in(&zeros);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(bump_arenas::RunConsoleDialogue(in, out, err), 1);
    EXPECT_LE(zeros.taken, 64u);
    EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << err.str();
}

}  // namespace
