#pragma once

#include "arena_construct.h"
#include "arena_poison.h"

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

// Upward arena over one buffer from the C heap. alloc<T> hands out blocks end to end from
// the start of the buffer, with no alignment adjustment; allocAligned, allocBytes and create
// pad the cursor up to the alignment asked for. Blocks are never freed one by one: the arena
// counts its live allocations instead, and rewinds to the start when that count returns to
// zero. Exhaustion is reported by a null result, never by an exception.
class bAllocator {
public:
    // Takes exactly `bytes` bytes from malloc; throws std::bad_alloc when it refuses.
    explicit bAllocator(std::uint64_t bytes);
    // Frees the buffer: every block handed out becomes invalid.
    ~bAllocator();

    // One owner per buffer: a copy or a move would free it twice.
    bAllocator(const bAllocator&) = delete;
    bAllocator& operator=(const bAllocator&) = delete;
    bAllocator(bAllocator&&) = delete;
    bAllocator& operator=(bAllocator&&) = delete;

    // Reserves `count` elements of T at the cursor and counts one live allocation.
    // Returns null and changes nothing when the block does not fit, including a count
    // whose byte size does not fit in 64 bits. A count of 0 always fits and returns the
    // cursor. The block is raw and may be unaligned for T: copy into it with memcpy.
    template <typename T>
    T* alloc(std::uint64_t count) {
        // A product that overflows 64 bits does not fit; for a constant count the check
        // folds to one comparison against the bytes left, (start + capacity) - current.
        unsigned char* const block = current;
        std::uint64_t size;
        std::uint64_t step = 0;
        std::uint64_t counted = 0;
        T* result = nullptr;
        // A branch the refusal rarely takes, rather than selects: with its state in memory a
        // caller pays for the taken path only. Both fields are still written on every call, by
        // 0 on a refusal: a store on one path only would pin them to memory in a caller's loop.
        if (__builtin_expect(!__builtin_mul_overflow(count, sizeof(T), &size) &&
                                 size <= static_cast<std::uint64_t>((start + capacity) - block),
                             1)) {
            step = size;
            counted = 1;
            result = reinterpret_cast<T*>(block);
        }
        current = block + step;
        liveCount += counted;
        BUMP_ARENA_UNPOISON_IF(result != nullptr, block, step);
        return result;
    }

    // `count` elements of T at the first address at or above the cursor that is a multiple
    // of alignof(T). The padding before the block is part of it (bytesUsed counts it). Null,
    // with nothing changed, when padding and block do not both fit.
    template <typename T>
    T* allocAligned(std::uint64_t count) {
        std::uint64_t size;
        if (__builtin_mul_overflow(count, sizeof(T), &size)) {
            return nullptr;
        }
        return static_cast<T*>(place(size, alignof(T)));
    }

    // `size` raw bytes aligned to `alignment`, placed as allocAligned places them. An
    // alignment that is not a power of two (0 included) is refused like a block that does not
    // fit. One live allocation, as for alloc.
    void* allocBytes(std::uint64_t size, std::uint64_t alignment) {
        if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
            return nullptr;
        }
        return place(size, alignment);
    }

    // One T, aligned, built in place from `args` (braces when T has no matching constructor,
    // so aggregates work). Null when it does not fit, and then nothing is built. When the
    // constructor throws, the exception passes and the arena is exactly as before the call.
    template <typename T, typename... Args>
    T* create(Args&&... args) {
        static_assert(std::is_trivially_destructible<T>::value,
                      "bAllocator::create: the arena never runs destructors, so T must be trivially destructible");
        unsigned char* const before = current;
        const std::uint64_t liveBefore = liveCount;
        void* const block = place(sizeof(T), alignof(T));
        if (block == nullptr) {
            return nullptr;
        }
        try {
            return bump_arenas::detail::construct_at<T>(block, std::forward<Args>(args)...);
        } catch (...) {
            // A constructor that used this arena itself may have moved the cursor further.
            if (current > before) {
                BUMP_ARENA_POISON(before, static_cast<std::uint64_t>(current - before));
            }
            current = before;
            liveCount = liveBefore;
            throw;
        }
    }

    // Ends one live allocation without naming it; the last one rewinds the cursor to the
    // start of the buffer (and, under a sanitizer, poisons it all again). Ignored when nothing
    // is live.
    void dealloc();

    // Read-only views for tests and diagnostics.
    const unsigned char* bufferStart() const { return start; }
    std::uint64_t bytesUsed() const { return static_cast<std::uint64_t>(current - start); }
    std::uint64_t bufferSize() const { return capacity; }
    std::uint64_t liveAllocations() const { return liveCount; }

private:
    // The block of allocAligned and allocBytes, `alignment` a power of two: the padding up to
    // the next multiple is computed in integers, and the block's pointer formed only once
    // padding and block are known to fit, the sizes compared with what is left so that no sum
    // can wrap. Consecutive blocks of one T keep the cursor aligned (a size is a multiple of
    // its alignment), so the padding sits on a branch that is rarely taken: the common path is
    // alloc's, one comparison and the cursor's move, with no rounding on the cursor's chain
    // from one allocation to the next.
    void* place(std::uint64_t size, std::uint64_t alignment) {
        unsigned char* const at = current;
        const std::uint64_t misalignment = reinterpret_cast<std::uintptr_t>(at) & (alignment - 1);
        const std::uint64_t left = static_cast<std::uint64_t>((start + capacity) - at);
        std::uint64_t step = 0;
        std::uint64_t counted = 0;
        unsigned char* block = nullptr;
        // As in alloc: both fields written on every call, by 0 on a refusal.
        if (__builtin_expect(misalignment == 0, 1)) {
            if (__builtin_expect(size <= left, 1)) {
                block = at;
                step = size;
                counted = 1;
            }
        } else if (const std::uint64_t padding = alignment - misalignment; padding <= left && size <= left - padding) {
            block = at + padding;
            step = padding + size;
            counted = 1;
        }
        current = at + step;
        liveCount += counted;
        BUMP_ARENA_UNPOISON_IF(block != nullptr, block, size);
        return block;
    }

    unsigned char* start;
    unsigned char* current;
    std::uint64_t capacity;
    std::uint64_t liveCount;
};

namespace bump_arenas {
using ::bAllocator;
}  // namespace bump_arenas
