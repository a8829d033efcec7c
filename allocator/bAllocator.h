#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

#include "arena_construct.h"
#include "arena_poison.h"

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

/// Upward arena over one buffer from the C heap. `alloc<T>` hands out blocks end to end from
/// the start of the buffer, with no alignment adjustment; `allocAligned`, `allocBytes` and
/// `create` pad the cursor up to the alignment asked for. Blocks are never freed one by one:
/// the arena counts its live allocations instead, and rewinds to the start when that count
/// returns to zero. Exhaustion is reported by a null result, never by an exception.
/// \code
/// bAllocator arena(1 << 20);                      // one MiB, taken now
/// char* name = arena.alloc<char>(16);             // packed, possibly unaligned
/// double* values = arena.allocAligned<double>(8); // aligned for double
/// if (values == nullptr) { /* full: nothing was taken */ }
/// arena.dealloc();
/// arena.dealloc();                                // nothing live: back to the start
/// \endcode
class bAllocator {
public:
    /// Takes exactly `bytes` bytes from malloc; throws std::bad_alloc when it refuses.
    explicit bAllocator(std::uint64_t bytes);
    /// Frees the buffer: every block handed out becomes invalid.
    ~bAllocator();

    /// Not copyable: one owner per buffer, which a copy would free twice.
    bAllocator(const bAllocator&) = delete;
    /// Not copy-assignable, for the same reason.
    bAllocator& operator=(const bAllocator&) = delete;
    /// Not movable: blocks handed out point into the buffer the arena owns.
    bAllocator(bAllocator&&) = delete;
    /// Not move-assignable, for the same reason.
    bAllocator& operator=(bAllocator&&) = delete;

    /// Reserves `count` elements of T at the cursor and counts one live allocation.
    /// Returns null and changes nothing when the block does not fit, including a count
    /// whose byte size does not fit in 64 bits. A count of 0 always fits and returns the
    /// cursor. The block is raw and may be unaligned for T: copy into it with memcpy.
    template <typename T>
    T* alloc(std::uint64_t count) {
        unsigned char* const block = current;
        std::uint64_t size;
        if (__builtin_expect(!__builtin_mul_overflow(count, sizeof(T), &size) &&
                                 size <= static_cast<std::uint64_t>((start + capacity) - block),
                             1)) {
            return static_cast<T*>(advance(block, size));
        }
        return static_cast<T*>(refuse(block));
    }

    /// `count` elements of T at the first address at or above the cursor that is a multiple
    /// of alignof(T). The padding before the block is part of it (bytesUsed counts it). Null,
    /// with nothing changed, when padding and block do not both fit. One live allocation.
    template <typename T>
    T* allocAligned(std::uint64_t count) {
        std::uint64_t size;
        if (__builtin_mul_overflow(count, sizeof(T), &size)) {
            return nullptr;
        }
        return static_cast<T*>(placeAligned(size, alignof(T)));
    }

    /// `size` raw bytes aligned to `alignment`, placed as allocAligned places them. An
    /// alignment that is not a power of two (0 included) is refused like a block that does not
    /// fit. One live allocation, as for alloc.
    void* allocBytes(std::uint64_t size, std::uint64_t alignment) {
        unsigned char* const at = current;
        const std::uint64_t left = static_cast<std::uint64_t>((start + capacity) - at);
        // The padding up to the next multiple, computed in integers. An alignment of 0 makes
        // it 2^64 - at, more than any buffer holds, so the fit check refuses it too.
        const std::uint64_t padding = (0 - reinterpret_cast<std::uintptr_t>(at)) & (alignment - 1);
        if (__builtin_expect((alignment & (alignment - 1)) == 0 && padding <= left && size <= left - padding, 1)) {
            return advance(at + padding, size);
        }
        return refuse(at);
    }

    /// One T, aligned, built in place from `args` (braces when T has no matching constructor,
    /// so aggregates work). Null when it does not fit, and then nothing is built. When the
    /// constructor throws, the exception passes and the arena is exactly as before the call.
    template <typename T, typename... Args>
    T* create(Args&&... args) {
        static_assert(std::is_trivially_destructible<T>::value,
                      "bAllocator::create: the arena never runs destructors, so T must be trivially destructible");
        unsigned char* const before = current;
        const std::uint64_t liveBefore = liveCount;
        void* const block = placeAligned(sizeof(T), alignof(T));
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

    /// Ends one live allocation without naming it; the last one rewinds the cursor to the
    /// start of the buffer (and, under a sanitizer, poisons it all again). Ignored when nothing
    /// is live.
    void dealloc();

    /// dealloc's rule with its common case inline: while other allocations stay live, one
    /// decrement and no call. For per-block release in hot loops (the adaptors use it).
    void deallocInline() noexcept {
        if (__builtin_expect(liveCount > 1, 1)) {
            --liveCount;
        } else {
            dealloc();
        }
    }

    /// Ends every live allocation at once: the cursor returns to the start of the buffer and
    /// the live count to zero, as after the last dealloc. Every block handed out becomes free.
    void reset() noexcept;

    /// The first byte of the buffer.
    const unsigned char* bufferStart() const { return start; }
    /// Bytes between the start of the buffer and the cursor, padding included.
    std::uint64_t bytesUsed() const { return static_cast<std::uint64_t>(current - start); }
    /// The capacity given to the constructor.
    std::uint64_t bufferSize() const { return capacity; }
    /// Successful allocations not yet ended by dealloc or reset.
    std::uint64_t liveAllocations() const { return liveCount; }

private:
    // The block of allocAligned and create: `size` a multiple of `alignment`, a power of two.
    // Consecutive blocks of one T then keep the cursor aligned, so the padding sits on a branch
    // that is rarely taken and the common path is alloc's, one comparison and the cursor's
    // move. The padding is computed in integers and the block's pointer formed only once
    // padding and block are known to fit, compared with what is left so that no sum can wrap.
    void* placeAligned(std::uint64_t size, std::uint64_t alignment) {
        unsigned char* const at = current;
        const std::uint64_t left = static_cast<std::uint64_t>((start + capacity) - at);
        if (__builtin_expect((reinterpret_cast<std::uintptr_t>(at) & (alignment - 1)) == 0, 1)) {
            if (__builtin_expect(size <= left, 1)) {
                return advance(at, size);
            }
            return refuse(at);
        }
        return placePadded(size, alignment);
    }

    // The padded block, out of the common path's straight line.
    [[gnu::cold, gnu::noinline]] void* placePadded(std::uint64_t size, std::uint64_t alignment) {
        return allocBytes(size, alignment);
    }

    // The common path of every allocation: the block at `block` fits. The cursor moves past
    // it and the count rises, a read-modify-write where the state lives in memory.
    void* advance(unsigned char* block, std::uint64_t size) {
        current = block + size;
        ++liveCount;
        BUMP_ARENA_UNPOISON(block, size);
        return block;
    }

    // A refusal writes the cursor back too, so that both paths end in one store that a
    // caller's loop can keep in a register; clang keeps that store only when it cannot see
    // that the value is unchanged.
    void* refuse(unsigned char* at) {
#if defined(__clang__)
        asm("" : "+r"(at));
#endif
        current = at;
        return nullptr;
    }

    unsigned char* start;
    unsigned char* current;
    std::uint64_t capacity;
    std::uint64_t liveCount;
};

namespace bump_arenas {
/// The upward arena under the library's namespace.
using ::bAllocator;
}  // namespace bump_arenas
