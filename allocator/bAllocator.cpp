#include "allocator/bAllocator.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// The inline allocations unpoison in the caller's own build, which knows whether it has
// AddressSanitizer; what is compiled here poisons the buffer in any build. Without the
// sanitizer here, it asks at run time: these weak references resolve only when the program
// was linked with the sanitizer's runtime, so a program built with -fsanitize=address sees
// misuse of an arena from a library built without it, and any other program pays one test
// of a null pointer at construction, rewind and destruction.
#if !defined(BUMP_ARENA_ASAN)
// g++ would take the pointer for a read of the buffer (fresh from malloc, so uninitialised);
// the calls touch only the sanitizer's shadow.
#if defined(__clang__)
#define BUMP_SHADOW_ONLY
#else
#define BUMP_SHADOW_ONLY , access(none, 1)
#endif
// NOLINTBEGIN(bugprone-reserved-identifier): the names are the sanitizer's own interface.
extern "C" {
void __asan_poison_memory_region(void const volatile* addr, std::size_t size) __attribute__((weak BUMP_SHADOW_ONLY));
void __asan_unpoison_memory_region(void const volatile* addr, std::size_t size) __attribute__((weak BUMP_SHADOW_ONLY));
}
// NOLINTEND(bugprone-reserved-identifier)
#endif

namespace {

void poisonBuffer(const unsigned char* p, std::uint64_t size) {
    BUMP_ARENA_POISON(p, size);
#if !defined(BUMP_ARENA_ASAN)
    if (__asan_poison_memory_region != nullptr && size != 0) {
        __asan_poison_memory_region(p, static_cast<std::size_t>(size));
    }
#endif
}

void unpoisonBuffer(const unsigned char* p, std::uint64_t size) {
    BUMP_ARENA_UNPOISON(p, size);
#if !defined(BUMP_ARENA_ASAN)
    if (__asan_unpoison_memory_region != nullptr && size != 0) {
        __asan_unpoison_memory_region(p, static_cast<std::size_t>(size));
    }
#endif
}

}  // namespace

bAllocator::bAllocator(std::uint64_t bytes) : start(nullptr), current(nullptr), capacity(bytes), liveCount(0) {
    // size_t is 64 bits on every target of this project, so the request is exact.
    static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "capacities are 64-bit byte counts");
    start = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(capacity)));
    if (start == nullptr) {
        throw std::bad_alloc();
    }
    current = start;
    poisonBuffer(start, capacity);
}

bAllocator::~bAllocator() {
    // The heap gets its block back as it handed it out.
    unpoisonBuffer(start, capacity);
    std::free(start);
}

void bAllocator::dealloc() {
    if (liveCount == 0) {
        return;
    }
    --liveCount;
    if (liveCount == 0) {
        reset();
    }
}

void bAllocator::reset() noexcept {
    // Beyond the cursor nothing was ever unpoisoned, so the used part is all there is to do.
    poisonBuffer(start, static_cast<std::uint64_t>(current - start));
    current = start;
    liveCount = 0;
}
