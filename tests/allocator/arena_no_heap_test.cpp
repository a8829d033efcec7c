// An arena over a caller's buffer with null_memory_resource upstream never takes memory from
// the heap: every operator new and, outside AddressSanitizer (which owns malloc), every
// malloc-family call is counted while the arena works.
#include "allocator/arena.h"
#include "allocator/arena_poison.h"
#include "allocator/arena_scope.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <memory_resource>
#include <new>
#include <string>

namespace {

// Gates the count, so allocations made by the test framework or during start-up stay out of the
// figure; only the stretches that set it are measured.
bool counting = false;
std::size_t heapCalls = 0;

void count() {
    if (counting) {
        ++heapCalls;
    }
}

}  // namespace

// The deletes stay out of line: inlined, g++ would see free() take what operator new gave.
void* operator new(std::size_t size) {
    count();
    // A zero size is raised to 1 because malloc(0) may return null, which would be mistaken here
    // for exhaustion. Where the malloc below is compiled in, this call is counted a second time
    // there.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    count();
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    count();
    const auto a = static_cast<std::size_t>(alignment);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc formally requires:
    // 40 bytes at 64 become (40 + 63) / 64 * 64 = 64.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
// Every form of new above gets its memory from the malloc family, so each delete can hand it
// straight to free, whatever size or alignment it is told.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

#if !defined(BUMP_ARENA_ASAN)
extern "C" {
// glibc's own entry points. The replacements below forward to these, since calling malloc from
// within malloc would recurse without end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
    count();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
    count();
    return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    count();
    *out = __libc_memalign(alignment, size);
    return *out != nullptr ? 0 : 12;  // ENOMEM
}
// Not counted: the test measures memory being taken, not given back.
void free(void* p) {
    __libc_free(p);
}
}
#endif

namespace {

// Tallies destructor runs in an integer outside the arena, which can still be read once the
// arena's memory is gone.
struct Counted {
    explicit Counted(int& destroyed) : destroyed(&destroyed) {}
    ~Counted() { ++*destroyed; }
    int* destroyed;
};

TEST(ArenaNoHeap, ACallersBufferWithNoUpstreamNeverTouchesTheHeap) {
    // The counters themselves are seen to work first.
    counting = true;
    delete new int(1);
    std::free(std::malloc(8));
    counting = false;
#if defined(BUMP_ARENA_ASAN)
    // Only operator new is counted here, as the malloc replacements are left out of this build.
    ASSERT_EQ(heapCalls, 1u);
#else
    // One for operator new, one for the malloc inside it and one for the direct malloc.
    ASSERT_EQ(heapCalls, 3u);  // operator new calls malloc
#endif
    heapCalls = 0;

    alignas(16) unsigned char buffer[4096];
    int destroyed = 0;
    // Starts as a non-null address, so the later null check passes only if tryAllocBytes really
    // returned null.
    void* refused = &destroyed;
    std::size_t allocated = 0;
    // Switched on before the arena is built and off after it is destroyed, so its constructor and
    // destructor are measured too. Results are kept in locals and checked afterwards, because the
    // checks may allocate.
    counting = true;
    {
        bump_arenas::arena a(buffer, sizeof buffer, std::pmr::null_memory_resource());
        const auto m = a.checkpoint();
        // All of this has to fit in the 4096 bytes, since the null upstream would throw
        // std::bad_alloc for a further chunk.
        for (int i = 0; i < 20; ++i) {
            a.create<Counted>(destroyed);
            a.allocAligned<double>(4);
            a.allocBytes(24, 16);
        }
        {
            bump_arenas::arena_scope scope(a);
            a.create<Counted>(destroyed);
        }
        a.rewind(m);
        a.create<Counted>(destroyed);
        // Twice the buffer's size, so it could only be served from upstream.
        refused = a.tryAllocBytes(8192, 8);
        // Read before the reset, which takes the figure back to zero.
        allocated = a.bytes_allocated();
        a.reset();
        a.create<Counted>(destroyed);
        a.release();
    }
    counting = false;
    EXPECT_EQ(heapCalls, 0u);
    EXPECT_EQ(refused, nullptr);
    EXPECT_GT(allocated, 0u);
    // One from the scope's end, 20 from the rewind, one from the reset and one from the release:
    // 23.
    EXPECT_EQ(destroyed, 23);

    // The throwing form refuses alike (the exception object itself comes from the runtime).
    bump_arenas::arena a(buffer, sizeof buffer, std::pmr::null_memory_resource());
    // One byte more than the buffer holds; alignment 1 rules out padding as the cause.
    EXPECT_THROW(a.allocBytes(sizeof buffer + 1, 1), std::bad_alloc);
    EXPECT_EQ(a.bytes_reserved(), sizeof buffer);
    EXPECT_EQ(a.chunk_count(), 1u);
}

}  // namespace
