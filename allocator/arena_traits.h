#pragma once

#include <type_traits>
#include <utility>

// What the standard-library adaptors need to know about an arena beyond its allocation calls:
// whether giving a block back means anything. An arena with a dealloc() (bAllocator) counts
// live allocations, so each block given back ends one of them and the last rewinds it; an
// arena without one (downBump) is freed only by its own reset.
namespace bump_arenas::detail {

template <typename Arena, typename = void>
struct counts_live_allocations : std::false_type {};

template <typename Arena>
struct counts_live_allocations<Arena, std::void_t<decltype(std::declval<Arena&>().dealloc())>> : std::true_type {};

template <typename Arena>
void release_one(Arena& arena) noexcept {
    if constexpr (counts_live_allocations<Arena>::value) {
        arena.dealloc();
    } else {
        static_cast<void>(arena);
    }
}

}  // namespace bump_arenas::detail
