#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

#include "../allocator/arena_construct.h"
#include "../allocator/arena_poison.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

/// Downward arena over one buffer from new[]. `alloc<T>` carves blocks from the end of the
/// buffer towards its start, end to end, with no alignment adjustment and nothing written
/// into them; `allocAligned`, `allocBytes` and `create` move the block down to the alignment
/// asked for. Exhaustion throws std::bad_alloc; only reset() makes the buffer free again.
/// \code
/// downBump arena(1 << 20);
/// int* counts = arena.allocAligned<int>(64);      // throws std::bad_alloc when full
/// struct Pair { int a; int b; };
/// Pair* p = arena.create<Pair>(1, 2);             // an aggregate, built with braces
/// arena.reset();                                  // every block is free again
/// \endcode
class downBump {
public:
    /// Takes exactly `bytes` bytes with new[]; its std::bad_alloc passes through.
    explicit downBump(std::uint64_t bytes)
        : top(nullptr), base(new unsigned char[static_cast<std::size_t>(bytes)]), capacity(bytes) {
        top = base + capacity;
        BUMP_ARENA_POISON(base, capacity);
    }
    /// Releases the buffer: every block handed out becomes invalid.
    ~downBump() {
        // The heap gets it back as it handed it out.
        BUMP_ARENA_UNPOISON(base, capacity);
        delete[] base;
    }

    /// Not copyable: one owner per buffer, which a copy would release twice.
    downBump(const downBump&) = delete;
    /// Not copy-assignable, for the same reason.
    downBump& operator=(const downBump&) = delete;
    /// Not movable: blocks handed out point into the buffer the arena owns.
    downBump(downBump&&) = delete;
    /// Not move-assignable, for the same reason.
    downBump& operator=(downBump&&) = delete;

    /// Reserves `count` elements of T directly below the previous block and returns its
    /// lowest byte. Throws std::bad_alloc and changes nothing when the block does not fit,
    /// including a count whose byte size does not fit in 64 bits. A count of 0 always fits
    /// and returns the cursor. The block may be unaligned for T: copy into it with memcpy.
    template <typename T>
    T* alloc(std::uint64_t count) {
        std::uint64_t size;
        // The byte size must fit in 64 bits and in the free bytes below the cursor; both
        // are checked before top moves, so no pointer is ever formed below base.
        if (__builtin_mul_overflow(count, sizeof(T), &size) || size > static_cast<std::uint64_t>(top - base)) {
            refuse();
        }
        top -= size;
        BUMP_ARENA_UNPOISON(top, size);
        return reinterpret_cast<T*>(top);
    }

    /// `count` elements of T at the highest address below the cursor that is a multiple of
    /// alignof(T) and leaves the block below the cursor. The padding between block and cursor
    /// is part of the block (bytesUsed counts it) but stays poisoned. Throws std::bad_alloc,
    /// with nothing changed, when padding and block do not both fit.
    template <typename T>
    T* allocAligned(std::uint64_t count) {
        std::uint64_t size;
        if (__builtin_mul_overflow(count, sizeof(T), &size)) {
            refuse();
        }
        // A size that is a multiple of the alignment: the block ends at the cursor rounded
        // down, one mask, and both checks are on that end: the subtraction that gives the room
        // below it also says whether it lies below base (base is only as aligned as new[]
        // makes it).
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(top) & (0 - std::uintptr_t{alignof(T)});
        std::uintptr_t room;
        if (__builtin_sub_overflow(end, reinterpret_cast<std::uintptr_t>(base), &room)) {
            refuse();
        }
        if (room < size) {
            refuse();
        }
        return static_cast<T*>(placeAt(end - size, size));
    }

    /// `size` raw bytes aligned to `alignment`, placed as allocAligned places them. An
    /// alignment that is not a power of two (0 included) throws std::bad_alloc.
    void* allocBytes(std::uint64_t size, std::uint64_t alignment) {
        if ((alignment & (alignment - 1)) != 0) {
            refuse();
        }
        // The block's lowest byte: the cursor less the size, which must not wrap (the borrow of
        // that subtraction is the check), rounded down with one mask, which must not pass
        // below base. An alignment of 0 makes the mask 0 and the address 0: refused as below.
        std::uintptr_t below;
        if (__builtin_sub_overflow(reinterpret_cast<std::uintptr_t>(top), size, &below)) {
            refuse();
        }
        const std::uintptr_t block = below & (0 - alignment);
        if (block < reinterpret_cast<std::uintptr_t>(base)) {
            refuse();
        }
        return placeAt(block, size);
    }

    /// One T, aligned, built in place from `args` (braces when T has no matching constructor,
    /// so aggregates work). Throws std::bad_alloc when it does not fit, and then nothing is
    /// built. When the constructor throws, the exception passes and the cursor is as before.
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

    /// Makes the whole buffer free again; blocks handed out before are reused.
    void reset() {
        top = base + capacity;
        BUMP_ARENA_POISON(base, capacity);
    }

    /// The first (lowest) byte of the buffer.
    const unsigned char* bufferStart() const { return base; }
    /// The lowest byte handed out so far: the next block ends just below it.
    const unsigned char* cursor() const { return top; }
    /// Bytes between the cursor and the end of the buffer, padding included.
    std::uint64_t bytesUsed() const { return capacity - static_cast<std::uint64_t>(top - base); }
    /// The capacity given to the constructor.
    std::uint64_t bufferSize() const { return capacity; }

private:
    static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "capacities are 64-bit byte counts");

    // Moves the cursor to a block at `block` that is known to fit, and unpoisons the block
    // only: the padding above it stays poisoned.
    void* placeAt(std::uintptr_t block, [[maybe_unused]] std::uint64_t size) {
        // Formed from the cursor rather than from base: the same address, but an optimiser
        // that follows a small constant arena then sees no write past its end on a refused path.
        top -= reinterpret_cast<std::uintptr_t>(top) - block;
        BUMP_ARENA_UNPOISON(top, size);
        return top;
    }

    // create's block, in pointer steps from the cursor that an optimiser can follow through a
    // small constant arena (the masks of allocAligned it cannot, and would warn about building
    // a T on the path that is refused).
    void* place(std::uint64_t size, std::uint64_t alignment) {
        if (size > static_cast<std::uint64_t>(top - base)) {
            refuse();
        }
        unsigned char* block = top - size;
        const std::uint64_t padding = reinterpret_cast<std::uintptr_t>(block) & (alignment - 1);
        if (padding > static_cast<std::uint64_t>(block - base)) {
            refuse();
        }
        top = block - padding;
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
/// The downward arena under the library's namespace.
using ::downBump;
}  // namespace bump_arenas
