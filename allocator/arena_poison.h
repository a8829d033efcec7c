#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

// Tells AddressSanitizer (when the build has it) and Valgrind memcheck (when built with
// BUMP_VALGRIND_ANNOTATIONS) which bytes of an arena's buffer are handed out. Every byte
// outside a live block is poisoned, so a read past the cursor or into a block after its arena
// rewound is reported. In any other build both macros expand to nothing, so the arenas'
// fast paths are untouched. What bAllocator poisons out of line (its whole buffer at
// construction and rewind) lives in its library, which asks at run time whether the program
// has the sanitizer, so that a library built without it still serves a program built with it.
//
// ASan keeps one shadow byte per 8 bytes, which can say only "the first k bytes are
// addressable". An upward arena's boundary is therefore exact to the byte; a downward
// arena's lies on 8-byte steps, and up to 7 free bytes just below its cursor go unreported.
// Memcheck is exact to the byte in both.

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define BUMP_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BUMP_ARENA_ASAN 1
#endif
#endif

#if defined(BUMP_ARENA_ASAN)
#include <sanitizer/asan_interface.h>
#endif
#if defined(BUMP_VALGRIND_ANNOTATIONS)
#include <valgrind/memcheck.h>
#endif

#if defined(BUMP_ARENA_ASAN) || defined(BUMP_VALGRIND_ANNOTATIONS)
#define BUMP_ARENA_POISONING 1

namespace bump_arenas::detail {

/// [p, p + size) may no longer be touched.
inline void poison(const void* p, std::uint64_t size) {
    if (size == 0) {
        return;
    }
#if defined(BUMP_ARENA_ASAN)
    ASAN_POISON_MEMORY_REGION(p, static_cast<std::size_t>(size));
#endif
#if defined(BUMP_VALGRIND_ANNOTATIONS)
    (void)VALGRIND_MAKE_MEM_NOACCESS(p, size);
#endif
}

/// [p, p + size) is a fresh block: addressable, its contents undefined until written.
inline void unpoison(const void* p, std::uint64_t size) {
    if (size == 0) {
        return;
    }
#if defined(BUMP_ARENA_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(p, static_cast<std::size_t>(size));
#endif
#if defined(BUMP_VALGRIND_ANNOTATIONS)
    (void)VALGRIND_MAKE_MEM_UNDEFINED(p, size);
#endif
}

}  // namespace bump_arenas::detail

/// Marks [p, p + size) as not to be touched (nothing without a sanitizer or Valgrind build).
#define BUMP_ARENA_POISON(p, size) ::bump_arenas::detail::poison((p), (size))
/// Marks [p, p + size) as a fresh block: addressable, undefined until written.
#define BUMP_ARENA_UNPOISON(p, size) ::bump_arenas::detail::unpoison((p), (size))
/// BUMP_ARENA_UNPOISON when `fits`.
// For a hot path that computes whether a request fits without branching on it.
#define BUMP_ARENA_UNPOISON_IF(fits, p, size) \
    do {                                      \
        if (fits) {                           \
            BUMP_ARENA_UNPOISON(p, size);     \
        }                                     \
    } while (false)

#else

#define BUMP_ARENA_POISON(p, size) static_cast<void>(0)
#define BUMP_ARENA_UNPOISON(p, size) static_cast<void>(0)
#define BUMP_ARENA_UNPOISON_IF(fits, p, size) static_cast<void>(0)

#endif

namespace bump_arenas::detail {

/// Whether this build poisons at all; red zones exist only where it does.
#if defined(BUMP_ARENA_POISONING)
inline constexpr bool red_zones = true;
#else
inline constexpr bool red_zones = false;
#endif

/// Bytes ASan tracks as one: a red zone that is to be reported whole starts on such a step.
inline constexpr std::uintptr_t poison_granule = 8;

/// A red zone of `requested` bytes as a growing arena keeps it: rounded up to whole granules,
/// and 0 (none) in a build that does not poison.
constexpr std::size_t red_zone_bytes(std::size_t requested) noexcept {
    return red_zones ? (requested + (poison_granule - 1)) & ~std::size_t{poison_granule - 1} : 0;
}

/// Where the next block may start after a block that ends at `end`, with `red_zone` bytes
/// from red_zone_bytes(): the rest of the block's last granule and then the red zone stay
/// poisoned, so that the next block's unpoisoning cannot make any of them addressable. With
/// no red zone, `end` itself. No wrap for `end` below 2^63 and a red zone below 2^62.
constexpr std::uintptr_t after_red_zone(std::uintptr_t end, std::size_t red_zone) noexcept {
    return red_zone == 0 ? end : ((end + (poison_granule - 1)) & ~(poison_granule - 1)) + red_zone;
}

}  // namespace bump_arenas::detail
