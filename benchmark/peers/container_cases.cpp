// Standard containers filled with N elements and destroyed, each allocator reached in one of
// three ways, and the tables compare within each: bound at compile time (a standard allocator
// class: ours is arena_allocator, LLVM's BumpPtrAllocator and protobuf's Arena, which ship
// none, go through the one small bound_allocator of this benchmark), through std::pmr (a
// memory_resource under polymorphic_allocator, a virtual call per allocation: ours is
// arena_resource, mimalloc's heap goes through the mi_heap_resource of this benchmark), and
// the default allocator.
#include "allocator/arena.h"
#include "allocator/arena_allocator.h"
#include "allocator/arena_resource.h"
#include "benchmark/peers/bound_allocator.h"
#include "benchmark/peers/mi_heap_resource.h"
#include "benchmark/peers/peers_cases.h"

#include <benchmark/benchmark.h>
#include <google/protobuf/arena.h>
#include <llvm/Support/Allocator.h>
#include <mimalloc.h>
#include <boost/container/pmr/monotonic_buffer_resource.hpp>
#include <boost/container/pmr/polymorphic_allocator.hpp>
#include <boost/pool/pool_alloc.hpp>

#include <cstddef>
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

// LLVM's and protobuf's arenas behind bound_allocator: the calls their own users make.
struct LlvmBump {
    void* allocate(std::size_t bytes, std::size_t alignment) { return bump.Allocate(bytes, llvm::Align(alignment)); }
    void deallocate(void* p, std::size_t bytes, std::size_t alignment) { bump.Deallocate(p, bytes, alignment); }
    llvm::BumpPtrAllocator bump;
};

// Its blocks are freed with the arena: giving one back does nothing.
struct ProtobufArena {
    void* allocate(std::size_t bytes, std::size_t alignment) { return arena.AllocateAligned(bytes, alignment); }
    void deallocate(void*, std::size_t, std::size_t) {}
    google::protobuf::Arena arena;
};

template <typename Peer>
struct Bound {
    template <typename T>
    using Of = peers::bound_allocator<T, Peer>;
    template <typename T>
    using VectorOf = Of<T>;
    template <typename Alloc>
    Alloc make() {
        return Alloc(peer);
    }
    void drop();
    Peer peer;
};
template <>
void Bound<LlvmBump>::drop() {
    peer.bump.Reset();
}
template <>
void Bound<ProtobufArena>::drop() {
    peer.arena.Reset();
}

struct MiHeapResource {
    template <typename T>
    using Of = std::pmr::polymorphic_allocator<T>;
    template <typename T>
    using VectorOf = Of<T>;
    template <typename Alloc>
    Alloc make() {
        return Alloc(&resource);
    }
    void drop() { resource.release(); }
    peers::mi_heap_resource resource;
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

// run_peers.py tells the three ways apart by name: a name with "pmr" or "resource" in it goes
// through std::pmr's virtual calls, std::allocator is the default, the rest are bound.
void RegisterContainerCases() {
    addSource<Ours>("arena");
    addSource<Bound<LlvmBump>>("llvm::BumpPtrAllocator");
    addSource<Bound<ProtobufArena>>("protobuf::Arena");
    addSource<MiHeap>("mi_heap");
    addSource<BoostPool>("boost::fast_pool_allocator");
    addSource<OursResource>("arena_resource");
    addSource<StdMonotonic>("std::pmr::monotonic");
    addSource<StdPool>("std::pmr::unsync_pool");
    addSource<MiHeapResource>("mi_heap_resource");
    addSource<BoostMonotonic>("boost::pmr::monotonic");
    addSource<Default>("std::allocator");
}

}  // namespace peers
