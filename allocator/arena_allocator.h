#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

#include "arena_traits.h"

#include <cstddef>
#include <new>
#include <type_traits>

/// \file
/// bump_arenas::arena_allocator: a standard allocator over an arena.

namespace bump_arenas {

/// A standard allocator over an arena, which it refers to and never owns: the arena must
/// outlive every container that uses it. It works with every arena of the library:
/// bAllocator, downBump, bump_arenas::arena and bump_arenas::concurrent_arena.
/// \code
/// downBump arena(1 << 20);
/// std::map<int, int, std::less<int>, bump_arenas::arena_allocator<std::pair<const int, int>, downBump>> m(arena);
///
/// bump_arenas::arena grows;
/// std::vector<int, bump_arenas::arena_allocator<int, bump_arenas::arena>> v(grows);
/// v.assign(100, 7);
/// \endcode
/// Blocks are aligned for T; exhaustion throws std::bad_alloc. deallocate ends one live
/// allocation of a bAllocator (so a container that frees all it took rewinds the arena), gives
/// bump_arenas::arena an array that is its newest block back (a vector's last buffer, say; not
/// a single node), and does nothing on the other arenas. Two allocators are equal when they use
/// one arena. The allocator travels with the memory on container assignment and swap, so
/// containers on two different arenas can be swapped and assigned safely.
template <typename T, typename Arena>
class arena_allocator {
public:
    using value_type = T;  ///< The element type.
    /// The allocator travels with the memory on copy assignment,
    using propagate_on_container_copy_assignment = std::true_type;
    /// on move assignment,
    using propagate_on_container_move_assignment = std::true_type;
    /// and on swap.
    using propagate_on_container_swap = std::true_type;

    /// An allocator over `arena`. Not explicit, so a container can be built straight from
    /// the arena.
    arena_allocator(Arena& arena) noexcept : source(&arena) {}

    /// The same arena, for another element type (as containers rebind).
    template <typename U>
    arena_allocator(const arena_allocator<U, Arena>& other) noexcept : source(&other.arena()) {}

    /// `count` elements aligned for T; throws std::bad_alloc when the arena cannot give them.
    T* allocate(std::size_t count) {
        T* const block = source->template allocAligned<T>(count);
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return block;
    }

    /// Ends one live allocation of a bAllocator; gives an array that is the newest block back
    /// to the growing arena (a single object, or any other block, stays); nothing on the other
    /// arenas.
    void deallocate(T* block, std::size_t count) noexcept {
        // A single object (a node of a list, map or set) is seldom the newest block when it is
        // freed, and the check would cost every node: only arrays, such as a vector's or a
        // string's buffer, are offered back. The count of a node is a constant, so the test
        // costs nothing there.
        if constexpr (detail::gives_back_blocks<Arena>::value) {
            if (count != 1) {
                offer_back(*source, block, count * sizeof(T));
            }
        } else {
            detail::release_one(*source, block, count * sizeof(T));
        }
    }

    /// The arena.
    Arena& arena() const noexcept { return *source; }

private:
    // Out of line: an array is freed seldom enough, and a container's inlined code stays small.
    [[gnu::noinline]] static void offer_back(Arena& arena, void* block, std::size_t bytes) noexcept {
        arena.give_back(block, bytes);
    }

    Arena* source;
};

/// True when both use one arena.
template <typename T, typename U, typename Arena>
bool operator==(const arena_allocator<T, Arena>& a, const arena_allocator<U, Arena>& b) noexcept {
    return &a.arena() == &b.arena();
}

/// False when both use one arena.
template <typename T, typename U, typename Arena>
bool operator!=(const arena_allocator<T, Arena>& a, const arena_allocator<U, Arena>& b) noexcept {
    return !(a == b);
}

}  // namespace bump_arenas
