// bump_threads_instructions: the common path of the concurrent arena beside the growing
// arena's, counted under callgrind. Every fill runs at two sizes between a reset of
// callgrind's counters and a dump described "threads <fill> <count>"; threads_instructions.py
// takes the difference per request. Outside Valgrind the client requests do nothing.
#include "benchmark/peers/threads_fill.h"

#include <valgrind/callgrind.h>

#include <cstddef>
#include <string>

namespace {

// One chunk holds every block, so that growth costs the same at both sizes and cancels.
bump_arenas::arena_options oneChunk() {
    bump_arenas::arena_options o;
    o.initial_chunk = std::size_t{1} << 21;
    o.max_chunk = o.initial_chunk;
    return o;
}

template <typename Arena, typename Fill>
void count(const char* name, Fill fill) {
    for (const std::size_t n : {std::size_t{10000}, std::size_t{20000}}) {
        Arena a(oneChunk());
        const std::string description = std::string("threads ") + name + " " + std::to_string(n);
        CALLGRIND_ZERO_STATS;
        fill(a, n);
        CALLGRIND_DUMP_STATS_AT(description.c_str());
    }
}

[[gnu::noinline]] void arenaInts(bump_arenas::arena& a, std::size_t n) {
    threads_fill::ints(a, n);
}
[[gnu::noinline]] void arenaBytes(bump_arenas::arena& a, std::size_t n) {
    threads_fill::bytes(a, n);
}
[[gnu::noinline]] void concurrentInts(bump_arenas::concurrent_arena& a, std::size_t n) {
    threads_fill::ints(a, n);
}
[[gnu::noinline]] void concurrentBytes(bump_arenas::concurrent_arena& a, std::size_t n) {
    threads_fill::bytes(a, n);
}

}  // namespace

int main() {
    count<bump_arenas::arena>("arena.allocAligned<int>", arenaInts);
    count<bump_arenas::concurrent_arena>("concurrent_arena.allocAligned<int>", concurrentInts);
    count<bump_arenas::concurrent_arena>("shared:concurrent_arena.allocAligned<int>", threads_fill::sharedInts);
    count<bump_arenas::arena>("arena.allocBytes(24,16)", arenaBytes);
    count<bump_arenas::concurrent_arena>("concurrent_arena.allocBytes(24,16)", concurrentBytes);
    count<bump_arenas::concurrent_arena>("shared:concurrent_arena.allocBytes(24,16)", threads_fill::sharedBytes);
    return 0;
}
