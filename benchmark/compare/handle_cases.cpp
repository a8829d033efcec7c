// Making, copying and destroying shared handles, and copying and comparing copy-on-write
// strings, beside the standard types: temp_ref against std::shared_ptr, my_string against
// std::string and std::string_view.
//
// std::shared_ptr counts its holders with plain operations for as long as the process has
// never started a thread, and with atomic ones from then on. So it runs twice: once while
// the process is still single-threaded, and once after one thread has been started and
// joined. Each run reads the C library's own flag to show which of the two it measured,
// and refuses to report a figure under the wrong name.
#include "benchmark/compare/compare_cases.h"

#include "cowstring/my_string.h"
#include "sharedref/temp_ref.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#define BUMP_HAVE_SINGLE_THREADED_FLAG 1
#endif

namespace {

// 1: no thread has ever been started, 0: one has, -1: the C library does not say.
int singleThreaded() {
#ifdef BUMP_HAVE_SINGLE_THREADED_FLAG
    return __libc_single_threaded ? 1 : 0;
#else
    return -1;
#endif
}

// What each shared_ptr run saw, for the table.
int seenBeforeThread = -2;
int seenAfterThread = -2;

const char* const temprefName = "handle/temp_ref";
const char* const beforeThreadName = "handle/shared_ptr/before_any_thread";
const char* const afterThreadName = "handle/shared_ptr/after_one_thread";
const char* const makeTempRefName = "handle/make/make_temp_ref";
const char* const newTempRefName = "handle/make/new_and_temp_ref";
const char* const makeSharedName = "handle/make/make_shared";
const char* const myStringName = "string/my_string";
const char* const stdStringName = "string/std_string";
const char* const myStringEqualName = "string/equal/my_string";
const char* const stdStringEqualName = "string/equal/std_string";
const char* const viewEqualName = "string/equal/string_view";
const char* const memcpyPageName = "memcpy/same_place_in_page";
const char* const memcpy16Name = "memcpy/16_bytes_further";
const std::int64_t textLengths[] = {16, 1024, 64 * 1024};

// The object the handles share; its size does not matter to a copy.
struct Coord {
    int x;
    int y;
};

const char* flagLabel(int flag) {
    switch (flag) {
        case 1:
            return "__libc_single_threaded=1: plain counts";
        case 0:
            return "__libc_single_threaded=0: atomic counts";
        default:
            return "thread state unknown";
    }
}

// Sends std::cout nowhere while it lives.
class CoutSilenced {
public:
    CoutSilenced() : saved(std::cout.rdbuf(&sink)) {}
    ~CoutSilenced() { std::cout.rdbuf(saved); }
    CoutSilenced(const CoutSilenced&) = delete;
    CoutSilenced& operator=(const CoutSilenced&) = delete;

private:
    struct NullBuffer : std::streambuf {
        int overflow(int c) override { return c; }
    };
    NullBuffer sink;
    std::streambuf* saved;
};

template <typename State>
void tempRefCopy(State& state) {
    const CoutSilenced silenced;  // the release line of `original` stays off the report
    const temp_ref<Coord> original(new Coord{1, 2});
    for ([[maybe_unused]] auto _ : state) {
        temp_ref<Coord> copy(original);
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}

template <typename State>
void sharedPtrCopy(State& state, int& seen) {
    const std::shared_ptr<Coord> original = std::make_shared<Coord>(Coord{1, 2});
    for ([[maybe_unused]] auto _ : state) {
        std::shared_ptr<Coord> copy(original);
        benchmark::DoNotOptimize(copy);
    }
    seen = singleThreaded();
    state.SetLabel(flagLabel(seen));
    state.SetItemsProcessed(state.iterations());
}

template <typename State>
void sharedPtrBeforeThread(State& state) {
    if (singleThreaded() == 0) {
        state.SkipWithError("a thread has already been started: the counts are atomic");
        return;
    }
    sharedPtrCopy(state, seenBeforeThread);
}

template <typename State>
void sharedPtrAfterThread(State& state) {
    if (singleThreaded() != 0) {
        std::thread([] {}).join();
    }
    if (singleThreaded() == 1) {
        state.SkipWithError("still single-threaded after a thread was joined");
        return;
    }
    sharedPtrCopy(state, seenAfterThread);
}

template <typename State>
void myStringCopy(State& state) {
    const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
    const my_string original(text.c_str());
    for ([[maybe_unused]] auto _ : state) {
        my_string copy(original);
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}

// One share made and released per pass: the object and its count in one block, in two, or
// std::make_shared's one. The quiet policy keeps the release line out of the figure.
template <typename State>
void makeTempRef(State& state) {
    for ([[maybe_unused]] auto _ : state) {
        temp_ref<Coord, bump_arenas::quiet_release> made =
            bump_arenas::make_temp_ref<Coord, bump_arenas::quiet_release>(1, 2);
        benchmark::DoNotOptimize(made);
    }
    state.SetItemsProcessed(state.iterations());
}

template <typename State>
void newTempRef(State& state) {
    for ([[maybe_unused]] auto _ : state) {
        temp_ref<Coord, bump_arenas::quiet_release> made(new Coord{1, 2});
        benchmark::DoNotOptimize(made);
    }
    state.SetItemsProcessed(state.iterations());
}

template <typename State>
void makeShared(State& state) {
    if (singleThreaded() == 0) {
        state.SkipWithError("a thread has already been started: the counts are atomic");
        return;
    }
    for ([[maybe_unused]] auto _ : state) {
        std::shared_ptr<Coord> made = std::make_shared<Coord>(Coord{1, 2});
        benchmark::DoNotOptimize(made);
    }
    state.SetItemsProcessed(state.iterations());
}

// Two equal texts of the given length in two buffers of their own: the comparison reads both
// to the end. The operands are hidden from the optimiser on every pass.
template <typename Text, typename State>
void equalTexts(State& state) {
    const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
    const std::string first(text);
    const std::string second(text);
    const Text a(first);
    const Text b(second);
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(&a);
        benchmark::DoNotOptimize(&b);
        bool equal = a == b;
        benchmark::DoNotOptimize(equal);
    }
    state.SetItemsProcessed(state.iterations());
}

std::uintptr_t addressOf(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// Labels the run with where the heap put the copy relative to its source, modulo a page:
// memcpy's speed depends on it (see the memcpy cases).
template <typename State>
void stdStringCopy(State& state) {
    const std::string original(static_cast<std::size_t>(state.range(0)), 'x');
    std::uintptr_t offset = 0;
    for ([[maybe_unused]] auto _ : state) {
        std::string copy(original);
        benchmark::DoNotOptimize(copy);
        offset = addressOf(copy.data()) - addressOf(original.data());
    }
    state.SetLabel("copy - source = " + std::to_string(offset % 4096) + " mod 4096");
    state.SetItemsProcessed(state.iterations());
}

// A 64 KiB memcpy between two fixed buffers whose distance is `offset` modulo a page: 0 (both
// at the same place in their pages) and 16, where the heap puts a std::string's copy.
template <typename State>
void memcpyAt(State& state, std::size_t offset) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::size_t page = 4096;
    // One page-aligned area holds the source, then the copy a whole number of pages plus
    // `offset` after it.
    const std::size_t distance = (size + page - 1) / page * page + page + offset;
    // aligned_alloc takes a whole number of its alignment.
    const std::size_t areaSize = (distance + size + page - 1) / page * page;
    unsigned char* const area = static_cast<unsigned char*>(std::aligned_alloc(page, areaSize));
    if (area == nullptr) {
        state.SkipWithError("no memory for the buffers");
        return;
    }
    std::memset(area, 'x', distance + size);
    for ([[maybe_unused]] auto _ : state) {
        std::memcpy(area + distance, area, size);
        benchmark::ClobberMemory();
    }
    std::free(area);
    state.SetItemsProcessed(state.iterations());
}

// The figure of one named run, or a negative median when it did not run.
compare::Figure figureOf(const compare::Timings& timings, const std::string& name) {
    const auto found = timings.find(name);
    return found == timings.end() ? compare::Figure{-1.0, -1.0, -1.0} : found->second;
}

std::string lengthName(const char* base, std::int64_t length) {
    return std::string(base) + "/" + std::to_string(length);
}

// The median, then in a time table the fastest and slowest repetitions against it.
void printFigure(std::ostream& out, int width, const compare::Figure& figure, compare::Unit unit) {
    std::ostringstream cell;
    if (figure.median < 0) {
        cell << "n/a";
    } else {
        cell << std::fixed << std::setprecision(2) << figure.median;
        if (unit == compare::Unit::Nanoseconds && figure.median > 0) {
            cell << " [" << std::showpos << std::setprecision(0) << 100 * (figure.min / figure.median - 1) << "% "
                 << 100 * (figure.max / figure.median - 1) << "%]";
        }
    }
    out << std::setw(width) << cell.str();
}

void printRatio(std::ostream& out, int width, double ratio) {
    if (ratio < 0) {
        out << std::setw(width) << "n/a";
    } else {
        out << std::setw(width) << std::fixed << std::setprecision(2) << ratio;
    }
}

// "met" or "MISSED" for a ratio against its bound; nothing when a run is missing.
void printVerdict(std::ostream& out, double ratio, bool met) {
    if (ratio < 0) {
        out << "  (not run)";
        return;
    }
    out << (met ? "  met" : "  MISSED");
}

}  // namespace

namespace compare {

void RegisterHandleCases() {
    // Nothing here starts a thread: these may run in any order.
    AddCase(temprefName, {}, CountBy::Passes, [](auto& state) { tempRefCopy(state); });
    AddCase(beforeThreadName, {}, CountBy::Passes, [](auto& state) { sharedPtrBeforeThread(state); });
    const std::vector<std::int64_t> lengths(std::begin(textLengths), std::end(textLengths));
    AddCase(myStringName, lengths, CountBy::Passes, [](auto& state) { myStringCopy(state); });
    AddCase(stdStringName, lengths, CountBy::Passes, [](auto& state) { stdStringCopy(state); });
    AddCase(makeTempRefName, {}, CountBy::Passes, [](auto& state) { makeTempRef(state); });
    AddCase(newTempRefName, {}, CountBy::Passes, [](auto& state) { newTempRef(state); });
    AddCase(makeSharedName, {}, CountBy::Passes, [](auto& state) { makeShared(state); });
    AddCase(myStringEqualName, lengths, CountBy::Passes, [](auto& state) { equalTexts<my_string>(state); });
    AddCase(stdStringEqualName, lengths, CountBy::Passes, [](auto& state) { equalTexts<std::string>(state); });
    AddCase(viewEqualName, lengths, CountBy::Passes, [](auto& state) { equalTexts<std::string_view>(state); });
    AddCase(memcpyPageName, {textLengths[2]}, CountBy::Passes, [](auto& state) { memcpyAt(state, 0); });
    AddCase(memcpy16Name, {textLengths[2]}, CountBy::Passes, [](auto& state) { memcpyAt(state, 16); });
}

const char* RegisterThreadCase() {
    AddCase(afterThreadName, {}, CountBy::Passes, [](auto& state) { sharedPtrAfterThread(state); });
    return afterThreadName;
}

void PrintHandleTable(const Timings& timings, Unit unit, std::ostream& out) {
    const std::ios::fmtflags flags = out.flags();
    const std::streamsize precision = out.precision();
    const bool ns = unit == Unit::Nanoseconds;
    const char* const what = ns ? "ns" : "instructions";

    const Figure tempref = figureOf(timings, temprefName);
    const Figure plain = figureOf(timings, beforeThreadName);
    const Figure atomic = figureOf(timings, afterThreadName);
    const auto ratio = [](double a, double b) { return a < 0 || b <= 0 ? -1.0 : a / b; };

    out << "Handles: " << what << " to copy and destroy one handle"
        << (ns ? " (median [fastest, slowest repetition])\n" : "; an atomic operation counts as one instruction\n");
    out << std::left << std::setw(46) << "  temp_ref<Coord> (plain int count)" << std::right;
    printFigure(out, 20, tempref, unit);
    out << '\n';
    const struct {
        const char* label;
        Figure figure;
        int seen;
        double bound;
    } rivals[] = {
        // At least 5x cheaper than the single-threaded shared_ptr, at most half the atomic one.
        {"  std::shared_ptr<Coord>, before any thread", plain, seenBeforeThread, 0.2},
        {"  std::shared_ptr<Coord>, after one thread", atomic, seenAfterThread, 0.5},
    };
    for (const auto& rival : rivals) {
        const double r = ratio(tempref.median, rival.figure.median);
        out << std::left << std::setw(46) << rival.label << std::right;
        printFigure(out, 20, rival.figure, unit);
        out << "   temp_ref/this ";
        printRatio(out, 5, r);
        out << " (target <= " << std::fixed << std::setprecision(1) << rival.bound << ")";
        printVerdict(out, r, r <= rival.bound);
        if (ns) {
            out << "  [" << flagLabel(rival.seen) << "]";
        }
        out << '\n';
    }

    out << "\nHandles: " << what << " to make and release one share of a Coord (quiet release)\n";
    const Figure made = figureOf(timings, makeTempRefName);
    const Figure twoBlocks = figureOf(timings, newTempRefName);
    const Figure shared = figureOf(timings, makeSharedName);
    out << std::left << std::setw(46) << "  make_temp_ref (one block)" << std::right;
    printFigure(out, 20, made, unit);
    out << '\n';
    const struct {
        const char* label;
        Figure figure;
        double bound;
    } makers[] = {
        // At least 1.5x faster than the object and its count apart, no slower than make_shared.
        {"  new Coord + temp_ref (two blocks)", twoBlocks, 1.0 / 1.5},
        {"  std::make_shared, before any thread", shared, 1.0},
    };
    for (const auto& maker : makers) {
        const double r = ratio(made.median, maker.figure.median);
        out << std::left << std::setw(46) << maker.label << std::right;
        printFigure(out, 20, maker.figure, unit);
        out << "   make_temp_ref/this ";
        printRatio(out, 5, r);
        out << " (target <= " << std::fixed << std::setprecision(2) << maker.bound << ")";
        printVerdict(out, r, r <= maker.bound);
        out << '\n';
    }

    out << "\nStrings: " << what << " to copy and destroy one string of the given length\n";
    out << std::setw(10) << "length" << std::setw(22) << "my_string" << std::setw(22) << "std::string" << std::setw(24)
        << "std::string/my_string" << '\n';
    for (std::int64_t length : textLengths) {
        const Figure mine = figureOf(timings, lengthName(myStringName, length));
        const Figure standard = figureOf(timings, lengthName(stdStringName, length));
        const double r = ratio(standard.median, mine.median);
        out << std::setw(10) << length;
        printFigure(out, 22, mine, unit);
        printFigure(out, 22, standard, unit);
        printRatio(out, 24, r);
        if (length >= 1024) {
            out << "  (target >= 20)";
            printVerdict(out, r, r >= 20.0);
        }
        out << '\n';
    }
    const double flat = ratio(figureOf(timings, lengthName(myStringName, textLengths[2])).median,
                              figureOf(timings, lengthName(myStringName, textLengths[0])).median);
    out << "  my_string " << textLengths[2] << " / " << textLengths[0] << ": ";
    printRatio(out, 0, flat);
    out << " (flat: target <= 1.5)";
    printVerdict(out, flat, flat <= 1.5);
    out << '\n';

    out << "\nStrings: " << what << " to compare two equal texts of the given length in two buffers\n";
    out << std::setw(10) << "length" << std::setw(22) << "my_string" << std::setw(22) << "std::string" << std::setw(22)
        << "std::string_view" << std::setw(24) << "my_string/string_view" << '\n';
    for (std::int64_t length : textLengths) {
        const Figure mine = figureOf(timings, lengthName(myStringEqualName, length));
        const Figure standard = figureOf(timings, lengthName(stdStringEqualName, length));
        const Figure view = figureOf(timings, lengthName(viewEqualName, length));
        const double r = ratio(mine.median, view.median);
        out << std::setw(10) << length;
        printFigure(out, 22, mine, unit);
        printFigure(out, 22, standard, unit);
        printFigure(out, 22, view, unit);
        printRatio(out, 24, r);
        out << "  (target <= 1.1)";
        printVerdict(out, r, r <= 1.1);
        out << '\n';
    }

    out << "\nmemcpy of " << textLengths[2] << " bytes between two fixed buffers, " << what << '\n';
    const std::pair<const char*, const char*> copies[] = {
        {"  copy at the same place in its page as the source", memcpyPageName},
        {"  copy 16 bytes further in its page (as std::string's)", memcpy16Name},
    };
    for (const auto& copy : copies) {
        out << std::left << std::setw(56) << copy.first << std::right;
        printFigure(out, 22, figureOf(timings, lengthName(copy.second, textLengths[2])), unit);
        out << '\n';
    }

    out.flags(flags);
    out.precision(precision);
}

}  // namespace compare
