#pragma once

#include "arena_traits.h"

#include <cstddef>
#include <new>
#include <type_traits>

/// A standard allocator over an arena (bAllocator or downBump), which it refers to and never
/// owns: the arena must outlive every container that uses it.
///
///     downBump arena(1 << 20);
///     std::map<int, int, std::less<int>, bump_arenas::arena_allocator<std::pair<const int, int>, downBump>> m(arena);
///
/// Blocks are aligned for T; exhaustion throws std::bad_alloc. deallocate ends one live
/// allocation of a bAllocator (so a container that frees all it took rewinds the arena) and
/// does nothing on a downBump. Two allocators are equal when they use one arena. The
/// allocator travels with the memory on container assignment and swap, so containers on two
/// different arenas can be swapped and assigned safely.
namespace bump_arenas {

template <typename T, typename Arena>
class arena_allocator {
public:
    /// The element type.
    using value_type = T;
    /// A copy-assigned container takes the source's arena along with its elements.
    using propagate_on_container_copy_assignment = std::true_type;
    /// A move-assigned container takes the memory and its arena: no element is moved one by one.
    using propagate_on_container_move_assignment = std::true_type;
    /// Swapped containers swap their arenas too.
    using propagate_on_container_swap = std::true_type;

    /// An allocator over `arena`; not explicit, so a container can be built straight from the arena.
    arena_allocator(Arena& arena) noexcept : source(&arena) {}

    /// The same arena, for another element type.
    template <typename U>
    arena_allocator(const arena_allocator<U, Arena>& other) noexcept : source(&other.arena()) {}

    /// `count` elements of T, aligned for T; throws std::bad_alloc when they do not fit.
    T* allocate(std::size_t count) {
        T* const block = source->template allocAligned<T>(count);
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return block;
    }

    /// Ends one live allocation of a bAllocator, inline; nothing on an arena without a count.
    void deallocate(T*, std::size_t) noexcept { detail::release_one(*source); }

    /// The arena this allocator allocates from.
    Arena& arena() const noexcept { return *source; }

private:
    Arena* source;
};

/// Equal when both allocate from one arena.
template <typename T, typename U, typename Arena>
bool operator==(const arena_allocator<T, Arena>& a, const arena_allocator<U, Arena>& b) noexcept {
    return &a.arena() == &b.arena();
}

/// Unequal when they allocate from different arenas.
template <typename T, typename U, typename Arena>
bool operator!=(const arena_allocator<T, Arena>& a, const arena_allocator<U, Arena>& b) noexcept {
    return !(a == b);
}

}  // namespace bump_arenas
