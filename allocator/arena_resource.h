#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

#include "arena_traits.h"

#include <cstddef>
#include <memory_resource>
#include <new>

/// \file
/// bump_arenas::arena_resource: a std::pmr::memory_resource over an arena.

namespace bump_arenas {

/// A std::pmr::memory_resource over an arena, which it refers to and never owns: the arena
/// must outlive the resource and every container that uses it. It works with every arena of
/// the library: bAllocator, downBump, bump_arenas::arena and bump_arenas::concurrent_arena.
/// \code
/// bAllocator arena(1 << 20);
/// bump_arenas::arena_resource<bAllocator> resource(arena);
/// std::pmr::vector<double> values(&resource);
///
/// bump_arenas::arena grows;
/// bump_arenas::arena_resource<bump_arenas::arena> on_grows(grows);
/// std::pmr::map<int, std::pmr::string> names(&on_grows);
///
/// bump_arenas::concurrent_arena shared;            // one container per thread, one arena
/// bump_arenas::arena_resource<bump_arenas::concurrent_arena> on_shared(shared);
/// std::pmr::vector<int> mine(&on_shared);
/// \endcode
/// Blocks honour the alignment asked for; exhaustion throws std::bad_alloc, whatever the
/// arena's own way of reporting it. Giving a block back ends one live allocation of a
/// bAllocator (so a container that frees all it took rewinds the arena) and does nothing on
/// the other arenas, which free by reset, rewind or scope.
template <typename Arena>
class arena_resource : public std::pmr::memory_resource {
public:
    /// A resource over `arena`.
    explicit arena_resource(Arena& arena) noexcept : source(&arena) {}

    /// The arena.
    Arena& arena() const noexcept { return *source; }

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        void* const block = source->allocBytes(bytes, alignment);
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return block;
    }

    void do_deallocate(void* block, std::size_t bytes, std::size_t) override {
        // Behind a virtual call a node looks like an array, and offering each back would cost
        // every node: the growing arena gets its memory back at its rewinds and scopes.
        if constexpr (!detail::gives_back_blocks<Arena>::value) {
            detail::release_one(*source, block, bytes);
        }
    }

    // One object, or two resources over the same arena.
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        if (this == &other) {
            return true;
        }
        const auto* const same = dynamic_cast<const arena_resource*>(&other);
        return same != nullptr && same->source == source;
    }

    Arena* source;
};

}  // namespace bump_arenas
