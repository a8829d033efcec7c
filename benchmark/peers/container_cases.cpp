// Standard containers filled with N elements and destroyed, through each allocator's standard
// adaptor: a std allocator class or a memory resource under std::pmr's polymorphic_allocator.
// LLVM's allocators and protobuf's Arena have no such adaptor and are not in these rows.
#include "allocator/arena.h"
#include "allocator/arena_allocator.h"
#include "allocator/arena_resource.h"
#include "benchmark/peers/peers_cases.h"

#include <benchmark/benchmark.h>
#include <mimalloc.h>
#include <boost/container/pmr/monotonic_buffer_resource.hpp>
#include <boost/container/pmr/polymorphic_allocator.hpp>
#include <boost/pool/pool_alloc.hpp>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <memory_resource>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Key = std::uint32_t;
using Pair = std::pair<const Key, Key>;

// Distinct keys in a scrambled order (an odd multiplier is a bijection modulo 2^32).
Key key(std::int64_t i) {
    return static_cast<Key>(i) * 2654435761u;
}

// What every allocator source gives: `Of<T>` its allocator for T (`VectorOf<T>` for a vector,
// where a pool has a separate array allocator), `make<Alloc>()` one built on the source, and
// `drop()` after the container is gone.
struct Ours {
    template <typename T>
    using Of = bump_arenas::arena_allocator<T, bump_arenas::arena>;
    template <typename T>
    using VectorOf = Of<T>;
    template <typename Alloc>
    Alloc make() {
        return Alloc(arena);
    }
    void drop() { arena.reset(); }
    bump_arenas::arena arena;
};

struct OursResource {
    template <typename T>
    using Of = std::pmr::polymorphic_allocator<T>;
    template <typename T>
    using VectorOf = Of<T>;
    template <typename Alloc>
    Alloc make() {
        return Alloc(&resource);
    }
    void drop() { arena.reset(); }
    bump_arenas::arena arena;
    bump_arenas::arena_resource<bump_arenas::arena> resource{arena};
};

// The default allocator, for reference: not a peer.
struct Default {
    template <typename T>
    using Of = std::allocator<T>;
    template <typename T>
    using VectorOf = Of<T>;
    template <typename Alloc>
    Alloc make() {
        return Alloc();
    }
    void drop() {}
};

// A fresh heap for each container, destroyed with it; freeing a block does nothing.
struct MiHeap {
    template <typename T>
    using Of = mi_heap_destroy_stl_allocator<T>;
    template <typename T>
    using VectorOf = Of<T>;
    template <typename Alloc>
    Alloc make() {
        return Alloc();
    }
    void drop() {}
};

// Boost's node allocator, and its array allocator for the vector; both keep what is freed.
struct BoostPool {
    template <typename T>
    using Of = boost::fast_pool_allocator<T>;
    template <typename T>
    using VectorOf = boost::pool_allocator<T>;
    template <typename Alloc>
    Alloc make() {
        return Alloc();
    }
    void drop() {}
};

struct BoostMonotonic {
    template <typename T>
    using Of = boost::container::pmr::polymorphic_allocator<T>;
    template <typename T>
    using VectorOf = Of<T>;
    template <typename Alloc>
    Alloc make() {
        return Alloc(&resource);
    }
    void drop() { resource.release(); }
    boost::container::pmr::monotonic_buffer_resource resource;
};

struct StdMonotonic {
    template <typename T>
    using Of = std::pmr::polymorphic_allocator<T>;
    template <typename T>
    using VectorOf = Of<T>;
    template <typename Alloc>
    Alloc make() {
        return Alloc(&resource);
    }
    void drop() { resource.release(); }
    std::pmr::monotonic_buffer_resource resource;
};

// Keeps what the containers give back for the next pass.
struct StdPool {
    template <typename T>
    using Of = std::pmr::polymorphic_allocator<T>;
    template <typename T>
    using VectorOf = Of<T>;
    template <typename Alloc>
    Alloc make() {
        return Alloc(&resource);
    }
    void drop() {}
    std::pmr::unsynchronized_pool_resource resource;
};

template <typename Source, typename Fill>
void add(const char* workload, const char* peer, Fill fill) {
    peers::Cases().push_back({workload, peer, peers::FullSizes(), [fill](std::int64_t n) {
                                  return peers::makePass([n, fill, source = std::make_unique<Source>()] {
                                      fill(*source, n);
                                      source->drop();
                                  });
                              }});
}

template <typename Source>
void addSource(const char* peer) {
    add<Source>("vector", peer, [](Source& source, std::int64_t n) {
        using Alloc = typename Source::template VectorOf<Key>;
        std::vector<Key, Alloc> values(source.template make<Alloc>());
        for (std::int64_t i = 0; i < n; ++i) {
            values.push_back(key(i));
        }
        benchmark::DoNotOptimize(values.data());
    });
    add<Source>("list", peer, [](Source& source, std::int64_t n) {
        using Alloc = typename Source::template Of<Key>;
        std::list<Key, Alloc> values(source.template make<Alloc>());
        for (std::int64_t i = 0; i < n; ++i) {
            values.push_back(key(i));
        }
        benchmark::DoNotOptimize(values.back());
    });
    add<Source>("unordered_map", peer, [](Source& source, std::int64_t n) {
        using Alloc = typename Source::template Of<Pair>;
        std::unordered_map<Key, Key, std::hash<Key>, std::equal_to<Key>, Alloc> values(
            0, std::hash<Key>(), std::equal_to<Key>(), source.template make<Alloc>());
        for (std::int64_t i = 0; i < n; ++i) {
            values.emplace(key(i), static_cast<Key>(i));
        }
        benchmark::DoNotOptimize(values.size());
    });
    add<Source>("map", peer, [](Source& source, std::int64_t n) {
        using Alloc = typename Source::template Of<Pair>;
        std::map<Key, Key, std::less<Key>, Alloc> values(source.template make<Alloc>());
        for (std::int64_t i = 0; i < n; ++i) {
            values.emplace(key(i), static_cast<Key>(i));
        }
        benchmark::DoNotOptimize(values.size());
    });
}

}  // namespace

namespace peers {

void RegisterContainerCases() {
    addSource<Ours>("arena");
    addSource<OursResource>("arena_resource");
    addSource<MiHeap>("mi_heap");
    addSource<BoostPool>("boost::fast_pool_allocator");
    addSource<BoostMonotonic>("boost::pmr::monotonic");
    addSource<StdMonotonic>("std::pmr::monotonic");
    addSource<StdPool>("std::pmr::unsync_pool");
    addSource<Default>("std::allocator");
}

}  // namespace peers
