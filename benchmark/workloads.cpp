#include "benchmark/workloads.h"

#include "benchmark/downBump.h"

#include <cstdint>
#include <new>

namespace {

// The workloads never use what they allocate, so an optimiser may delete the allocations,
// and even the arena's new[]/delete[] pair. Handing each pointer to an empty asm statement
// that may read any memory keeps every allocation, and the arena, in the program.
inline void keep(const void* p) {
    asm volatile("" : : "r"(p) : "memory");
}

}  // namespace

void smallBlockBench() {
    downBump arena(1024);
    keep(&arena);
    for (std::int32_t i = 0; i < 100; ++i) {
        keep(arena.alloc<int>(1));
    }
}

void largeBlockBench() {
    downBump arena(1048576);
    keep(&arena);
    for (std::int32_t i = 0; i < 100; ++i) {
        keep(arena.alloc<double>(1));
    }
}

void mixedBlockBench() {
    downBump arena(1048576);
    keep(&arena);
    for (std::int32_t i = 0; i < 50; ++i) {
        keep(arena.alloc<int>(1));
        keep(arena.alloc<double>(16));
        keep(arena.alloc<char>(256));
    }
}

void allocateReset() {
    downBump arena(1048576);
    keep(&arena);
    for (std::int32_t i = 0; i < 50; ++i) {
        keep(arena.alloc<int>(64));
    }
    arena.reset();
    keep(&arena);
}

void stressTest() {
    downBump arena(1024);
    keep(&arena);
    try {
        for (;;) {
            keep(arena.alloc<char>(16));
        }
    } catch (const std::bad_alloc&) {
        // The arena is full: the end of this run.
    }
}
