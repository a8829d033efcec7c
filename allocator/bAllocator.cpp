#include "allocator/bAllocator.h"

#include <cstdlib>
#include <new>

bAllocator::bAllocator(std::uint64_t bytes) : start(nullptr), current(nullptr), capacity(bytes), liveCount(0) {
    // size_t is 64 bits on every target of this project, so the request is exact.
    static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "capacities are 64-bit byte counts");
    start = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(capacity)));
    if (start == nullptr) {
        throw std::bad_alloc();
    }
    current = start;
    BUMP_ARENA_POISON(start, capacity);
}

bAllocator::~bAllocator() {
    // The heap gets its block back as it handed it out.
    BUMP_ARENA_UNPOISON(start, capacity);
    std::free(start);
}

void bAllocator::dealloc() {
    if (liveCount == 0) {
        return;
    }
    --liveCount;
    if (liveCount == 0) {
        current = start;
        BUMP_ARENA_POISON(start, capacity);
    }
}
