#pragma once

#include "../allocator/arena_construct.h"
#include "../allocator/arena_poison.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

// Downward arena over one buffer from new[]. alloc<T> carves blocks from the end of the
// buffer towards its start, end to end, with no alignment adjustment and nothing written
// into them; allocAligned, allocBytes and create move the block down to the alignment asked
// for. Exhaustion throws std::bad_alloc; only reset() makes the buffer free again.
class downBump {
public:
    // Takes exactly `bytes` bytes with new[]; its std::bad_alloc passes through.
    explicit downBump(std::uint64_t bytes)
        : top(nullptr), base(new unsigned char[static_cast<std::size_t>(bytes)]), capacity(bytes) {
        top = base + capacity;
        BUMP_ARENA_POISON(base, capacity);
    }
    // Releases the buffer: every block handed out becomes invalid. The heap gets it back as
    // it handed it out.
    ~downBump() {
        BUMP_ARENA_UNPOISON(base, capacity);
        delete[] base;
    }

    // One owner per buffer: a copy or a move would release it twice.
    downBump(const downBump&) = delete;
    downBump& operator=(const downBump&) = delete;
    downBump(downBump&&) = delete;
    downBump& operator=(downBump&&) = delete;

    // Reserves `count` elements of T directly below the previous block and returns its
    // lowest byte. Throws std::bad_alloc and changes nothing when the block does not fit,
    // including a count whose byte size does not fit in 64 bits. A count of 0 always fits
    // and returns the cursor. The block may be unaligned for T: copy into it with memcpy.
    template <typename T>
    T* alloc(std::uint64_t count) {
        std::uint64_t bytes;
        // The byte size must fit in 64 bits and in the free bytes below the cursor; both
        // are checked before top moves, so no pointer is ever formed below base.
        if (__builtin_mul_overflow(count, sizeof(T), &bytes) || bytes > static_cast<std::uint64_t>(top - base)) {
            refuse();
        }
        top -= bytes;
        BUMP_ARENA_UNPOISON(top, bytes);
        return reinterpret_cast<T*>(top);
    }

    // `count` elements of T at the highest address below the cursor that is a multiple of
    // alignof(T) and leaves the block below the cursor. The padding between block and cursor
    // is part of the block (bytesUsed counts it). Throws std::bad_alloc, with nothing
    // changed, when padding and block do not both fit.
    template <typename T>
    T* allocAligned(std::uint64_t count) {
        std::uint64_t bytes;
        if (__builtin_mul_overflow(count, sizeof(T), &bytes)) {
            refuse();
        }
        return static_cast<T*>(place(bytes, alignof(T)));
    }

    // `size` raw bytes aligned to `alignment`, placed as allocAligned places them. An
    // alignment that is not a power of two (0 included) throws std::bad_alloc.
    void* allocBytes(std::uint64_t size, std::uint64_t alignment) {
        if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
            refuse();
        }
        return place(size, alignment);
    }

    // One T, aligned, built in place from `args` (braces when T has no matching constructor,
    // so aggregates work). Throws std::bad_alloc when it does not fit, and then nothing is
    // built. When the constructor throws, the exception passes and the cursor is as before.
    template <typename T, typename... Args>
    T* create(Args&&... args) {
        static_assert(std::is_trivially_destructible<T>::value,
                      "downBump::create: the arena never runs destructors, so T must be trivially destructible");
        unsigned char* const before = top;
        void* const block = place(sizeof(T), alignof(T));
        try {
            return bump_arenas::detail::construct_at<T>(block, std::forward<Args>(args)...);
        } catch (...) {
            // A constructor that used this arena itself may have moved the cursor further.
            if (top < before) {
                BUMP_ARENA_POISON(top, static_cast<std::uint64_t>(before - top));
            }
            top = before;
            throw;
        }
    }

    // Makes the whole buffer free again; blocks handed out before are reused.
    void reset() {
        top = base + capacity;
        BUMP_ARENA_POISON(base, capacity);
    }

    // Read-only views for tests and diagnostics.
    const unsigned char* bufferStart() const { return base; }
    const unsigned char* cursor() const { return top; }
    std::uint64_t bytesUsed() const { return capacity - static_cast<std::uint64_t>(top - base); }
    std::uint64_t bufferSize() const { return capacity; }

private:
    static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "capacities are 64-bit byte counts");

    // The block of allocAligned and allocBytes, `alignment` a power of two: the lowest byte of
    // a block ending at the cursor, moved down by the padding once that is known to fit, so
    // that no pointer below base is formed. Consecutive blocks of one T keep the cursor aligned (a size is a multiple
    // of its alignment), so the rounding and its second check sit on a branch that is rarely
    // taken: the common path is alloc's, one comparison and a subtraction.
    void* place(std::uint64_t size, std::uint64_t alignment) {
        if (size > static_cast<std::uint64_t>(top - base)) {
            refuse();
        }
        unsigned char* block = top - size;
        const std::uint64_t padding = reinterpret_cast<std::uintptr_t>(block) & (alignment - 1);
        if (__builtin_expect(padding != 0, 0)) {
            if (padding > static_cast<std::uint64_t>(block - base)) {
                refuse();
            }
            block -= padding;
        }
        top = block;
        BUMP_ARENA_UNPOISON(top, size);
        return top;
    }

    // Kept out of the allocations' straight line, which stays a comparison and a subtraction.
    [[noreturn, gnu::cold, gnu::noinline]] static void refuse() { throw std::bad_alloc(); }

    unsigned char* top;
    unsigned char* base;
    std::uint64_t capacity;
};

namespace bump_arenas {
using ::downBump;
}  // namespace bump_arenas
