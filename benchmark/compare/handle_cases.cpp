// Copying and destroying shared handles and copy-on-write strings, beside the standard
// types: temp_ref against std::shared_ptr, my_string against std::string.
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
#include <iomanip>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>
#include <thread>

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
const char* const myStringName = "string/my_string";
const char* const stdStringName = "string/std_string";
const std::int64_t textLengths[] = {16, 1024, 64 * 1024};

// The object the handles share; its size does not matter to a copy.
struct Coord {
    int x;
    int y;
};

const char* flagLabel(int flag) {
    switch (flag) {
    case 1: return "__libc_single_threaded=1: plain counts";
    case 0: return "__libc_single_threaded=0: atomic counts";
    default: return "thread state unknown";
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

void tempRefCopy(benchmark::State& state) {
    const CoutSilenced silenced;  // the release line of `original` stays off the report
    const temp_ref<Coord> original(new Coord{1, 2});
    for (auto _ : state) {
        temp_ref<Coord> copy(original);
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}

void sharedPtrCopy(benchmark::State& state, int& seen) {
    const std::shared_ptr<Coord> original = std::make_shared<Coord>(Coord{1, 2});
    for (auto _ : state) {
        std::shared_ptr<Coord> copy(original);
        benchmark::DoNotOptimize(copy);
    }
    seen = singleThreaded();
    state.SetLabel(flagLabel(seen));
    state.SetItemsProcessed(state.iterations());
}

void sharedPtrBeforeThread(benchmark::State& state) {
    if (singleThreaded() == 0) {
        state.SkipWithError("a thread has already been started: the counts are atomic");
        return;
    }
    sharedPtrCopy(state, seenBeforeThread);
}

void sharedPtrAfterThread(benchmark::State& state) {
    if (singleThreaded() != 0) {
        std::thread([] {}).join();
    }
    if (singleThreaded() == 1) {
        state.SkipWithError("still single-threaded after a thread was joined");
        return;
    }
    sharedPtrCopy(state, seenAfterThread);
}

void myStringCopy(benchmark::State& state) {
    const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
    const my_string original(text.c_str());
    for (auto _ : state) {
        my_string copy(original);
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}

void stdStringCopy(benchmark::State& state) {
    const std::string original(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        std::string copy(original);
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}

// The time of one named run, or a negative value when it did not run.
double timeOf(const compare::Timings& timings, const std::string& name) {
    const auto found = timings.find(name);
    return found == timings.end() ? -1.0 : found->second;
}

std::string lengthName(const char* base, std::int64_t length) {
    return std::string(base) + "/" + std::to_string(length);
}

void printTime(std::ostream& out, int width, double ns) {
    if (ns < 0) {
        out << std::setw(width) << "n/a";
    } else {
        out << std::setw(width) << std::fixed << std::setprecision(2) << ns;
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
    // In this order: nothing may start a thread before the first shared_ptr run.
    benchmark::RegisterBenchmark(temprefName, tempRefCopy);
    benchmark::RegisterBenchmark(beforeThreadName, sharedPtrBeforeThread);
    benchmark::RegisterBenchmark(afterThreadName, sharedPtrAfterThread);
    for (const char* name : {myStringName, stdStringName}) {
        auto* family = benchmark::RegisterBenchmark(name, name == myStringName ? myStringCopy : stdStringCopy);
        for (std::int64_t length : textLengths) {
            family->Arg(length);
        }
    }
}

void PrintHandleTable(const Timings& timings, std::ostream& out) {
    const std::ios::fmtflags flags = out.flags();
    const std::streamsize precision = out.precision();

    const double tempref = timeOf(timings, temprefName);
    const double plain = timeOf(timings, beforeThreadName);
    const double atomic = timeOf(timings, afterThreadName);
    const auto ratio = [](double a, double b) { return a < 0 || b <= 0 ? -1.0 : a / b; };

    out << "Handles: ns to copy and destroy one handle\n";
    out << std::left << std::setw(52) << "  temp_ref<Coord> (plain int count)" << std::right;
    printTime(out, 9, tempref);
    out << '\n';
    const struct {
        const char* label;
        double ns;
        int seen;
        double bound;
    } rivals[] = {
        {"  std::shared_ptr<Coord>, before any thread", plain, seenBeforeThread, 1.0},
        {"  std::shared_ptr<Coord>, after one thread", atomic, seenAfterThread, 0.5},
    };
    for (const auto& rival : rivals) {
        const double r = ratio(tempref, rival.ns);
        out << std::left << std::setw(52) << rival.label << std::right;
        printTime(out, 9, rival.ns);
        out << "   temp_ref/this ";
        printTime(out, 5, r);
        out << " (target <= " << std::setprecision(1) << rival.bound << ")";
        printVerdict(out, r, r <= rival.bound);
        out << "  [" << flagLabel(rival.seen) << "]\n";
    }

    out << "\nStrings: ns to copy and destroy one string of the given length\n";
    out << std::setw(10) << "length" << std::setw(14) << "my_string" << std::setw(14) << "std::string"
        << std::setw(26) << "std::string/my_string" << '\n';
    for (std::int64_t length : textLengths) {
        const double mine = timeOf(timings, lengthName(myStringName, length));
        const double standard = timeOf(timings, lengthName(stdStringName, length));
        const double r = ratio(standard, mine);
        out << std::setw(10) << length;
        printTime(out, 14, mine);
        printTime(out, 14, standard);
        printTime(out, 26, r);
        if (length == textLengths[2]) {
            out << "  (target >= 20)";
            printVerdict(out, r, r >= 20.0);
        }
        out << '\n';
    }
    const double flat = ratio(timeOf(timings, lengthName(myStringName, textLengths[2])),
                              timeOf(timings, lengthName(myStringName, textLengths[0])));
    out << "  my_string " << textLengths[2] << " / " << textLengths[0] << ": ";
    printTime(out, 0, flat);
    out << " (flat: target <= 1.5)";
    printVerdict(out, flat, flat <= 1.5);
    out << '\n';

    out.flags(flags);
    out.precision(precision);
}

}  // namespace compare
