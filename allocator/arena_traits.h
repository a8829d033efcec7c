#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

#include <cstddef>
#include <type_traits>
#include <utility>

// What the standard-library adaptors need to know about an arena beyond its allocation calls:
// whether giving a block back means anything. An arena with a dealloc() (bAllocator) counts
// live allocations, so each block given back ends one of them and the last rewinds it; an
// arena with a give_back() (the growing arena) takes its newest block back; an arena with
// neither (downBump) is freed only by its own reset.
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

/// True when `Arena` can take its newest block back, that is, has a give_back(p, size).
template <typename Arena, typename = void>
struct gives_back_blocks : std::false_type {};

template <typename Arena>
struct gives_back_blocks<
    Arena, std::void_t<decltype(std::declval<Arena&>().give_back(static_cast<void*>(nullptr), std::size_t{0}))>>
    : std::true_type {};

/// Ends one live allocation of `arena` where it counts them, without a call per block where
/// the arena offers an inline path; gives the block of `size` bytes at `block` back where the
/// arena takes its newest block back; does nothing on any other arena.
template <typename Arena>
void release_one(Arena& arena, [[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) noexcept {
    if constexpr (has_inline_dealloc<Arena>::value) {
        arena.deallocInline();
    } else if constexpr (counts_live_allocations<Arena>::value) {
        arena.dealloc();
    } else if constexpr (gives_back_blocks<Arena>::value) {
        arena.give_back(block, size);
    } else {
        static_cast<void>(arena);
    }
}

}  // namespace bump_arenas::detail
