// The concurrent arena's fills built into a shared library, so that its thread-local cache is
// reached through the dynamic TLS model.
#include "benchmark/peers/threads_fill.h"

namespace threads_fill {

void sharedInts(bump_arenas::concurrent_arena& a, std::size_t count) {
    ints(a, count);
}

void sharedBytes(bump_arenas::concurrent_arena& a, std::size_t count) {
    bytes(a, count);
}

}  // namespace threads_fill
