#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

#include <type_traits>
#include <utility>

// What the standard-library adaptors need to know about an arena beyond its allocation calls:
// whether giving a block back means anything. An arena with a dealloc() (bAllocator) counts
// live allocations, so each block given back ends one of them and the last rewinds it; an
// arena without one (downBump) is freed only by its own reset.
namespace bump_arenas::detail {

/// True when `Arena` counts live allocations, that is, has a dealloc().
template <typename Arena, typename = void>
struct counts_live_allocations : std::false_type {};

template <typename Arena>
struct counts_live_allocations<Arena, std::void_t<decltype(std::declval<Arena&>().dealloc())>> : std::true_type {};

/// True when `Arena` has dealloc's rule inline, as deallocInline().
template <typename Arena, typename = void>
struct has_inline_dealloc : std::false_type {};

template <typename Arena>
struct has_inline_dealloc<Arena, std::void_t<decltype(std::declval<Arena&>().deallocInline())>> : std::true_type {};

/// Ends one live allocation of `arena` where it counts them, without a call per block where
/// the arena offers an inline path; does nothing on any other arena.
template <typename Arena>
void release_one(Arena& arena) noexcept {
    if constexpr (has_inline_dealloc<Arena>::value) {
        arena.deallocInline();
    } else if constexpr (counts_live_allocations<Arena>::value) {
        arena.dealloc();
    } else {
        static_cast<void>(arena);
    }
}

}  // namespace bump_arenas::detail
