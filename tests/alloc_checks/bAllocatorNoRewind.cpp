// A faulty bAllocator for the tests of bump_checks: it counts live allocations down but
// never moves the cursor back. Everything else is the real arena's behaviour.
#include "allocator/bAllocator.h"

#include <cstdlib>
#include <new>

bAllocator::bAllocator(std::uint64_t capacity) : start(nullptr), current(nullptr), capacity(capacity), liveCount(0) {
    start = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(capacity)));
    if (start == nullptr) {
        throw std::bad_alloc();
    }
    current = start;
}

bAllocator::~bAllocator() {
    std::free(start);
}

void bAllocator::dealloc() {
    if (liveCount != 0) {
        --liveCount;
    }
}
