// bump_peers: every case of peers_cases.h, as Google Benchmark runs (one case a process, as
// run_peers.py starts them) or, with --instructions, counted once at two sizes under callgrind.
#include "benchmark/peers/peers_cases.h"
#include "benchmark/peers/threads_workload.h"

#include <benchmark/benchmark.h>
#include <mimalloc.h>
#include <valgrind/callgrind.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <regex>
#include <string>

#include <dlfcn.h>
#include <malloc.h>

namespace peers {

std::vector<Case>& Cases() {
    static std::vector<Case> cases;
    return cases;
}

const std::vector<std::int64_t>& FullSizes() {
    static const std::vector<std::int64_t> sizes = {1000, 100000, 10000000};
    return sizes;
}

}  // namespace peers

namespace {

std::string caseName(const peers::Case& c) {
    return c.workload + "/" + c.peer;
}

// The library that defines `symbol` for the program, as the dynamic linker resolved it.
std::string definingObject(const char* symbol) {
    Dl_info info{};
    void* const address = dlsym(RTLD_DEFAULT, symbol);
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return "";
    }
    return info.dli_fname;
}

// mimalloc's library also defines malloc, free and operator new and delete; the program must
// still use the C and C++ libraries' own, for every allocation but the mi_heap_* calls.
bool allocationIsTheSystems() {
    const std::string mimalloc = definingObject("mi_heap_new");
    const char* const symbols[] = {"malloc",
                                   "free",
                                   "calloc",
                                   "realloc",
                                   "aligned_alloc",
                                   "posix_memalign",
                                   "_Znwm",
                                   "_ZdlPv",
                                   "_ZdlPvm",
                                   "_ZnwmSt11align_val_t",
                                   "_ZdlPvSt11align_val_t"};
    bool fine = !mimalloc.empty();
    for (const char* const symbol : symbols) {
        const std::string object = definingObject(symbol);
        if (object.empty() || object == mimalloc) {
            std::cerr << "bump_peers: " << symbol << " comes from " << (object.empty() ? "nowhere" : object)
                      << ", not the system's libraries: mimalloc would replace the program's allocator\n";
            fine = false;
        }
    }
    void* const probe = std::malloc(64);
    if (mi_is_in_heap_region(probe)) {
        std::cerr << "bump_peers: a block from malloc lies in mimalloc's heap\n";
        fine = false;
    }
    std::free(probe);
    return fine;
}

// --instructions <pattern> <n1> <n2>: every case whose workload/peer matches, at n1 and then
// n2, each pass after an untimed one at the same size, between a reset and a dump of
// callgrind's counters described "peers <workload/peer> <n>". Outside Valgrind the client
// requests do nothing.
int countInstructions(const std::string& pattern, std::int64_t small, std::int64_t large) {
    const std::regex selects(pattern, std::regex::extended);
    int counted = 0;
    for (const peers::Case& c : peers::Cases()) {
        const std::string name = caseName(c);
        if (!std::regex_search(name, selects)) {
            continue;
        }
        for (const std::int64_t n : {small, large}) {
            const std::string description = "peers " + name + " " + std::to_string(n);
            auto pass = c.make(n);
            pass->run();
            CALLGRIND_ZERO_STATS;
            pass->run();
            CALLGRIND_DUMP_STATS_AT(description.c_str());
        }
        ++counted;
    }
    if (counted == 0) {
        std::cerr << "bump_peers: no case matches " << pattern << '\n';
        return 1;
    }
    return 0;
}

bool parseCount(const char* text, std::int64_t& value) {
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || parsed <= 0) {
        return false;
    }
    value = parsed;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Freed memory stays in the process, and blocks up to 32 MiB (glibc's largest threshold)
    // come from the heap, not from a fresh mmap: a pass reuses the pages of the last one
    // instead of faulting them in again. Larger single blocks still come from mmap.
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    if (!allocationIsTheSystems()) {
        return 1;
    }

    peers::RegisterBlockCases();
    peers::RegisterTreeCases();
    peers::RegisterContainerCases();

    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const peers::Case& c : peers::Cases()) {
            for (const std::int64_t n : c.sizes) {
                std::cout << caseName(c) << '/' << n << '\n';
            }
        }
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--instructions") == 0) {
        std::int64_t small = 0;
        std::int64_t large = 0;
        if (argc != 5 || !parseCount(argv[3], small) || !parseCount(argv[4], large) || small >= large) {
            std::cerr << "usage: bump_peers --instructions <pattern> <smaller N> <larger N>\n";
            return 2;
        }
        return countInstructions(argv[2], small, large);
    }

    // Not among Cases(): a pass needs its threads, so run_peers.py (one core a case) leaves
    // them to run_threads.py.
    peers::RegisterThreadCases();
    for (const peers::Case& c : peers::Cases()) {
        benchmark::internal::Benchmark* const b =
            benchmark::RegisterBenchmark(caseName(c).c_str(), [&c](benchmark::State& state) {
                const std::int64_t n = state.range(0);
                auto pass = c.make(n);
                // Untimed: the first fill takes the memory that later ones reuse.
                pass->run();
                for (auto _ : state) {
                    pass->run();
                }
                state.SetItemsProcessed(state.iterations() * n);
            });
        for (const std::int64_t n : c.sizes) {
            b->Arg(n);
        }
        b->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
