#include "console/ConsoleDialogue.h"

#include "allocator/bAllocator.h"

#include <cmath>
#include <cstdint>
#include <istream>
#include <limits>
#include <new>
#include <optional>
#include <ostream>

namespace {

enum class Read { Ok, Bad, End, Lost };

// Formatted extraction of one value, after the prompt in `out` has been flushed: once the
// output is lost, nothing more is read. A token that is not a number of the expected kind
// (or an int outside 32 bits) is dropped with the rest of its line, so the dialogue can go
// on, whether or not a line end follows it; only input that holds no further token ends it.
template <typename T>
Read readValue(std::istream& in, std::ostream& out, T& value) {
    if (!out.flush()) {
        return Read::Lost;
    }
    if ((in >> std::ws).eof()) {
        return Read::End;
    }
    if (in >> value) {
        return Read::Ok;
    }
    in.clear();
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    return Read::Bad;
}

// Whether a read ends the dialogue, and with which status: the end of the input as the exit
// item would, lost output with 1 (the caller reports it).
bool ends(Read read) {
    return read == Read::End || read == Read::Lost;
}
int endStatus(Read read) {
    return read == Read::Lost ? 1 : 0;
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
int runMenu(bAllocator& arena, std::istream& in, std::ostream& out) {
    std::int32_t choice = 6;
    while (choice != 5) {
        printMenu(out);
        out << "Please enter your choice here: ";
        const Read read = readValue(in, out, choice);
        if (ends(read)) {
            return endStatus(read);
        }
        if (read == Read::Bad) {
            choice = 0;
            continue;
        }

        if (choice == 1) {
            out << "Please enter integer value: ";
            std::int32_t integerEntry = 0;
            const Read entry = readValue(in, out, integerEntry);
            if (ends(entry)) {
                return endStatus(entry);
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
            const Read entry = readValue(in, out, doubleEntry);
            if (ends(entry)) {
                return endStatus(entry);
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

int RunConsoleDialogue(std::istream& in, std::ostream& out, std::ostream& err) {
    out << "Please enter size of heap required (1024 reccomended): ";
    std::int32_t capacityEntry = 0;
    switch (readValue(in, out, capacityEntry)) {
        case Read::Ok:
            break;
        case Read::End:
            return 0;
        case Read::Lost:
            return 1;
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
    return runMenu(*arena, in, out);
}
