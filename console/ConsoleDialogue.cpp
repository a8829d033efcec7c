#include "console/ConsoleDialogue.h"

#include "allocator/bAllocator.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <limits>
#include <new>
#include <optional>
#include <ostream>

namespace {

enum class Read { Ok, Bad, End, Lost, Failed };

// Where the input comes from: the stream, and the C stream under it when there is one. The
// stream alone cannot tell a failed read from the end of the input (both end extraction
// with eofbit); the C stream's error indicator can.
struct Input {
    std::istream& in;
    std::FILE* source;
    // errno when the failure was seen: the failed read's, since nothing between sets it.
    int error = 0;

    bool readFailed() {
        if (source != nullptr && std::ferror(source) != 0) {
            error = errno;
            return true;
        }
        return in.bad();
    }
};

// Formatted extraction of one value, after the prompt in `out` has been flushed: once the
// output is lost, nothing more is read. Only input that holds no further token is its end;
// a read that fails is told apart from it.
template <typename T>
Read readValue(Input& input, std::ostream& out, T& value) {
    if (!out.flush()) {
        return Read::Lost;
    }
    if ((input.in >> std::ws).eof()) {
        return input.readFailed() ? Read::Failed : Read::End;
    }
    if (input.in >> value) {
        return Read::Ok;
    }
    return input.readFailed() ? Read::Failed : Read::Bad;
}

// A menu entry's read: a token that is not a number of the expected kind (or an int outside
// 32 bits) is dropped with the rest of its line, so the dialogue can go on, whether or not a
// line end follows it. A read that fails while dropping it shows at the next read.
template <typename T>
Read readEntry(Input& input, std::ostream& out, T& value) {
    const Read read = readValue(input, out, value);
    if (read == Read::Bad) {
        input.in.clear();
        input.in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return read;
}

// Whether a read ends the dialogue, and with which status: the end of the input as the exit
// item would, lost output with 1 (the caller reports it), a failed read with 1 and a message.
bool ends(Read read) {
    return read == Read::End || read == Read::Lost || read == Read::Failed;
}
int endStatus(Read read, const Input& input, std::ostream& err) {
    if (read == Read::Failed) {
        err << "bump_console: cannot read standard input";
        if (input.error != 0) {
            err << ": " << std::strerror(input.error);
        }
        err << std::endl;
    }
    return read == Read::End ? 0 : 1;
}

// Truncates toward zero. A value that is negative after truncation, not below 2^64, or
// not a number gets a count that no arena can hold, instead of an undefined conversion.
std::uint64_t countFromDouble(double entry) {
    const double truncated = std::trunc(entry);
    constexpr double kTwoTo64 = 18446744073709551616.0;
    if (!(truncated >= 0.0 && truncated < kTwoTo64)) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(truncated);
}

void printMenu(std::ostream& out) {
    out << "---------------------------" << std::endl;
    out << "Options available: " << std::endl;
    out << "1. Allocate an integer." << std::endl;
    out << "2. Allocate a double." << std::endl;
    out << "3. Force allocation error. " << std::endl;
    out << "4. Force heap reset." << std::endl;
    out << "5. Exit." << std::endl;
}

const char* const kRefused = "Insufficient memory for allocation.";

// The menu loop: the four tests run one after another in every pass, and each option
// that acts sets the choice to 0, so at most one acts per pass.
int runMenu(bAllocator& arena, Input& input, std::ostream& out, std::ostream& err) {
    std::int32_t choice = 6;
    while (choice != 5) {
        printMenu(out);
        out << "Please enter your choice here: ";
        const Read read = readEntry(input, out, choice);
        if (ends(read)) {
            return endStatus(read, input, err);
        }
        if (read == Read::Bad) {
            choice = 0;
            continue;
        }

        if (choice == 1) {
            out << "Please enter integer value: ";
            std::int32_t integerEntry = 0;
            const Read entry = readEntry(input, out, integerEntry);
            if (ends(entry)) {
                return endStatus(entry, input, err);
            }
            if (entry == Read::Ok) {
                const auto count = static_cast<std::uint64_t>(static_cast<std::int64_t>(integerEntry));
                out << (arena.alloc<int>(count) != nullptr ? "Integer allocated" : kRefused) << std::endl;
            }
            choice = 0;
        }
        if (choice == 2) {
            out << "Please enter double value: ";
            double doubleEntry = 0.0;
            const Read entry = readEntry(input, out, doubleEntry);
            if (ends(entry)) {
                return endStatus(entry, input, err);
            }
            if (entry == Read::Ok) {
                const std::uint64_t count = countFromDouble(doubleEntry);
                out << (arena.alloc<double>(count) != nullptr ? "Double allocated" : kRefused) << std::endl;
            }
            choice = 0;
        }
        if (choice == 3) {
            if (arena.alloc<char>(2000) == nullptr) {
                out << kRefused << std::endl;
            }
            choice = 0;
        }
        if (choice == 4) {
            arena.dealloc();
            arena.dealloc();
            out << "Deallocations made and heap reset." << std::endl;
            choice = 0;
        }
    }
    return 0;
}

}  // namespace

namespace bump_arenas {

int RunConsoleDialogue(std::istream& in, std::ostream& out, std::ostream& err, std::FILE* source) {
    Input input{in, source};
    out << "Please enter size of heap required (1024 reccomended): ";
    std::int32_t capacityEntry = 0;
    // A bad token here decides the end, so nothing after it is read.
    switch (const Read read = readValue(input, out, capacityEntry)) {
        case Read::Ok:
            break;
        case Read::End:
        case Read::Lost:
        case Read::Failed:
            return endStatus(read, input, err);
        case Read::Bad:
            err << "bump_console: the heap size must be a whole number between -2147483648 and 2147483647" << std::endl;
            return 1;
    }

    // A negative entry converts to a huge unsigned capacity, which the heap refuses.
    const auto capacity = static_cast<std::uint64_t>(static_cast<std::int64_t>(capacityEntry));
    std::optional<bAllocator> arena;
    try {
        arena.emplace(capacity);
    } catch (const std::bad_alloc&) {
        err << "bump_console: cannot reserve a heap of " << capacity << " bytes" << std::endl;
        return 1;
    }
    return runMenu(*arena, input, out, err);
}

}  // namespace bump_arenas
