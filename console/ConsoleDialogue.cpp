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

enum class Read { Ok, Bad, End };

// Formatted extraction of one value. A token that is not a number of the expected kind
// (or an int outside 32 bits) is dropped with the rest of its line, so the dialogue can go
// on; only a read that meets the end of the input ends it.
template <typename T>
Read readValue(std::istream& in, T& value) {
    if (in >> value) {
        return Read::Ok;
    }
    if (in.eof()) {
        return Read::End;
    }
    in.clear();
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    return Read::Bad;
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
        const Read read = readValue(in, choice);
        if (read == Read::End) {
            return 0;
        }
        if (read == Read::Bad) {
            choice = 0;
            continue;
        }

        if (choice == 1) {
            out << "Please enter integer value: ";
            std::int32_t integerEntry = 0;
            const Read entry = readValue(in, integerEntry);
            if (entry == Read::End) {
                return 0;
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
            const Read entry = readValue(in, doubleEntry);
            if (entry == Read::End) {
                return 0;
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
    switch (readValue(in, capacityEntry)) {
        case Read::Ok:
            break;
        case Read::End:
            return 0;
        case Read::Bad:
            err << "bump_console: the heap size must be a whole number between -2147483648 and 2147483647"
                << std::endl;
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
