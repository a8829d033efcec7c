#pragma once

#include "allocator/arena.h"
#include "allocator/concurrent_arena.h"

#include <cstddef>

// The fills whose instructions threads_instructions counts: `count` requests, each block kept
// alive for the optimiser by an empty asm. The concurrent arena's fill exists twice, in the
// program and in a shared library, where the thread-local cache is reached another way.
namespace threads_fill {

template <typename Arena>
void ints(Arena& a, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        int* const p = a.template allocAligned<int>(1);
        asm volatile("" : : "r"(p) : "memory");
    }
}

template <typename Arena>
void bytes(Arena& a, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        void* const p = a.allocBytes(24, 16);
        asm volatile("" : : "r"(p) : "memory");
    }
}

// Defined in the shared library.
void sharedInts(bump_arenas::concurrent_arena& a, std::size_t count);
void sharedBytes(bump_arenas::concurrent_arena& a, std::size_t count);

}  // namespace threads_fill
