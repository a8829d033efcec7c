#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

#include <cstddef>
#include <limits>
#include <memory_resource>

namespace bump_arenas {

/// How a bump_arenas::arena takes its memory. Every field has a usable default.
/// \code
/// bump_arenas::arena_options options;
/// options.initial_chunk = 64 * 1024;
/// options.byte_limit = 16 << 20;                  // at most 16 MiB from upstream at once
/// bump_arenas::arena a(options);
/// \endcode
struct arena_options {
    /// Bytes of the first chunk taken from `upstream`, its header included.
    std::size_t initial_chunk = 4096;
    /// Doubling stops here; a larger request still gets a chunk of its own, sized to it.
    std::size_t max_chunk = std::size_t{1} << 20;
    /// Most bytes held from `upstream` at any time, the kept spare chunk included; the
    /// caller's buffer does not count. The default is no limit.
    std::size_t byte_limit = std::numeric_limits<std::size_t>::max();
    /// Where chunks come from and go back to. Must not be null.
    std::pmr::memory_resource* upstream = std::pmr::new_delete_resource();
    /// A caller's first chunk (may be null when `buffer_size` is 0): used before any chunk is
    /// taken, never handed to `upstream`, and reused after reset() and release(). It must
    /// outlive the arena.
    void* buffer = nullptr;
    /// Bytes at `buffer`.
    std::size_t buffer_size = 0;
    /// In a build that poisons (AddressSanitizer, or the Valgrind annotations): poisoned bytes
    /// left after each block, rounded up to a multiple of 8, so that an overflow into the next
    /// block is reported. They count as padding. 0 turns them off; other builds ignore it.
    std::size_t red_zone = 16;
};

}  // namespace bump_arenas
