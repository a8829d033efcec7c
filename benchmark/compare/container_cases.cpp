// Standard containers filled with N elements and destroyed, on the default allocator, on
// std::pmr's two resources, and on each arena through arena_resource and arena_allocator.
#include "benchmark/compare/compare_cases.h"

#include "allocator/arena_allocator.h"
#include "allocator/arena_resource.h"
#include "allocator/bAllocator.h"
#include "benchmark/downBump.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <iomanip>
#include <ios>
#include <list>
#include <map>
#include <memory>
#include <memory_resource>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Element counts for every case: registerContainer passes them on as arguments, and the time table
// prints one row per container for each.
const std::int64_t sizes[] = {1000, 100000};

// Bytes per element that every container here stays within, its growth included: a node of
// the unordered map and its share of the bucket arrays of every rehash come to well under it.
constexpr std::uint64_t bytesPerElement = 160;

// Bytes for one fill that frees nothing on the way, plus 4096 spare: 1000 elements get 164096
// bytes and 100000 get 16004096.
std::uint64_t bufferFor(std::int64_t n) {
    return static_cast<std::uint64_t>(n) * bytesPerElement + 4096;
}

// One fill: the container built on `make()`'s allocator, N elements added, then destroyed.
template <typename Container, typename Make>
void fill(std::int64_t n, Make make) {
    // For the polymorphic sources `make()` returns an allocator of int, which converts to the
    // maps' allocator of pairs here.
    Container container(make());
    for (std::int64_t i = 0; i < n; ++i) {
        if constexpr (std::is_same<typename Container::value_type, int>::value) {
            container.push_back(static_cast<int>(i));
        } else {
            // Keys rise from 0 without repeats, so each emplace inserts a new element and the map
            // ends with exactly n.
            container.emplace(static_cast<int>(i), static_cast<int>(i));
        }
    }
    // Keeps the optimiser from dropping the filled container. Its destructor runs on return, so
    // releasing the elements is part of each timed pass.
    benchmark::DoNotOptimize(container);
}

// The four containers, each over an allocator type A (rebound for the map's pairs).
template <template <typename> class A>
struct Containers {
    using Vector = std::vector<int, A<int>>;
    using List = std::list<int, A<int>>;
    using Map = std::map<int, int, std::less<int>, A<std::pair<const int, int>>>;
    using UnorderedMap = std::unordered_map<int, int, std::hash<int>, std::equal_to<int>, A<std::pair<const int, int>>>;
};
template <typename T>
using Default = std::allocator<T>;
template <typename T>
using Polymorphic = std::pmr::polymorphic_allocator<T>;
// Fixes the arena so that one parameter is left, the shape that Containers expects of `A`.
template <typename T>
using OnBAllocator = bump_arenas::arena_allocator<T, bAllocator>;
template <typename T>
using OnDownBump = bump_arenas::arena_allocator<T, downBump>;

// Where the memory comes from, and what makes the next fill start afresh: each source is
// built once per run, as a program would hold it.
template <typename Container, typename State>
void DefaultFill(State& state) {
    const std::int64_t n = state.range(0);
    for ([[maybe_unused]] auto _ : state) {
        fill<Container>(n, [] { return typename Container::allocator_type(); });
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// monotonic_buffer_resource over one fixed buffer, with no upstream, made again for each fill.
template <typename Container, typename State>
void MonotonicFill(State& state) {
    const std::int64_t n = state.range(0);
    const std::uint64_t bytes = bufferFor(n);
    // Allocated once outside the timed loop and left uninitialised, so neither the allocation nor
    // a clearing pass enters the figure.
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[bytes]);
    for ([[maybe_unused]] auto _ : state) {
        // A monotonic resource reclaims nothing on deallocate, so a new one per pass is what
        // returns to the start of the buffer. With the null resource upstream, outgrowing the
        // buffer throws std::bad_alloc instead of quietly measuring the heap.
        std::pmr::monotonic_buffer_resource resource(buffer.get(), bytes, std::pmr::null_memory_resource());
        fill<Container>(n, [&resource] { return Polymorphic<int>(&resource); });
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The pool resource outlives all the passes: blocks given back by one container stay in its pools
// for the next, so later passes mostly reuse memory rather than ask upstream.
template <typename Container, typename State>
void PoolFill(State& state) {
    const std::int64_t n = state.range(0);
    std::pmr::unsynchronized_pool_resource resource;
    for ([[maybe_unused]] auto _ : state) {
        fill<Container>(n, [&resource] { return Polymorphic<int>(&resource); });
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// A bAllocator rewinds itself when the container has given every block back; a downBump is
// reset after each fill.
template <typename Arena>
void afterFill(Arena& arena) {
    // `if constexpr` drops the other branch at instantiation, so `reset` is compiled for downBump
    // alone.
    if constexpr (std::is_same<Arena, downBump>::value) {
        arena.reset();
    } else {
        static_cast<void>(arena);
    }
}

// The container sees just a polymorphic allocator, so each request goes through memory_resource's
// virtual call before it reaches the arena. AllocatorFill runs the same fill without that step.
template <typename Arena, typename Container, typename State>
void ResourceFill(State& state) {
    const std::int64_t n = state.range(0);
    Arena arena(bufferFor(n));
    bump_arenas::arena_resource<Arena> resource(arena);
    for ([[maybe_unused]] auto _ : state) {
        fill<Container>(n, [&resource] { return Polymorphic<int>(&resource); });
        // Must follow `fill`, whose return has destroyed the container; a reset while elements
        // were alive would hand their memory out again.
        afterFill(arena);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The container's own allocator type is built from the arena, so Container must be declared over
// the same Arena: registerContainer pairs downBump with `W` and bAllocator with `B`.
template <typename Arena, typename Container, typename State>
void AllocatorFill(State& state) {
    const std::int64_t n = state.range(0);
    Arena arena(bufferFor(n));
    for ([[maybe_unused]] auto _ : state) {
        fill<Container>(n, [&arena] { return typename Container::allocator_type(arena); });
        afterFill(arena);
    }
    // Counts elements rather than fills: 10 passes over 1000 elements report 10000 items.
    state.SetItemsProcessed(state.iterations() * n);
}

// Order matters: RegisterContainerCases pairs these with the pickers by index, and the table
// treats entry 0 as the one container without targets.
const char* const containerNames[] = {"vector", "list", "map", "unordered_map"};
// Positions carry meaning: registerContainer picks by index, the table takes 0 and 1 as its
// baselines and everything from 3 on as an arena, and its headings follow the same order.
const char* const sources[] = {"default",
                               "monotonic",
                               "pool",
                               "resource.downBump",
                               "resource.bAllocator",
                               "allocator.downBump",
                               "allocator.bAllocator"};

// "container/<container>/<source>/<N>"
std::string caseName(const char* container, const char* source) {
    // Leaves off the last part of the name; PrintContainerTable appends "/" and the column when it
    // looks a figure up, as in "container/list/pool/1000".
    return std::string("container/") + container + "/" + source;
}

// Registers one container on all seven sources. Pick selects the same member of Containers for
// each allocator, and the generic lambdas leave the state's type to AddCase.
template <typename Pick>
void registerContainer(const char* container) {
    using compare::AddCase;
    using compare::CountBy;
    using D = typename Pick::template Of<Containers<Default>>;
    using P = typename Pick::template Of<Containers<Polymorphic>>;
    using B = typename Pick::template Of<Containers<OnBAllocator>>;
    using W = typename Pick::template Of<Containers<OnDownBump>>;
    const std::vector<std::int64_t> ns(std::begin(sizes), std::end(sizes));
    AddCase(caseName(container, sources[0]), ns, CountBy::Argument, [](auto& s) { DefaultFill<D>(s); });
    AddCase(caseName(container, sources[1]), ns, CountBy::Argument, [](auto& s) { MonotonicFill<P>(s); });
    AddCase(caseName(container, sources[2]), ns, CountBy::Argument, [](auto& s) { PoolFill<P>(s); });
    AddCase(caseName(container, sources[3]), ns, CountBy::Argument, [](auto& s) { ResourceFill<downBump, P>(s); });
    AddCase(caseName(container, sources[4]), ns, CountBy::Argument, [](auto& s) { ResourceFill<bAllocator, P>(s); });
    AddCase(caseName(container, sources[5]), ns, CountBy::Argument, [](auto& s) { AllocatorFill<downBump, W>(s); });
    AddCase(caseName(container, sources[6]), ns, CountBy::Argument, [](auto& s) { AllocatorFill<bAllocator, B>(s); });
}

// A member alias cannot itself be a template argument, so this struct and its siblings carry the
// choice of container into registerContainer.
struct PickVector {
    template <typename C>
    using Of = typename C::Vector;
};
struct PickList {
    template <typename C>
    using Of = typename C::List;
};
struct PickMap {
    template <typename C>
    using Of = typename C::Map;
};
struct PickUnorderedMap {
    template <typename C>
    using Of = typename C::UnorderedMap;
};

}  // namespace

namespace compare {

void RegisterContainerCases() {
    registerContainer<PickVector>(containerNames[0]);
    registerContainer<PickList>(containerNames[1]);
    registerContainer<PickMap>(containerNames[2]);
    registerContainer<PickUnorderedMap>(containerNames[3]);
}

void PrintContainerTable(const Timings& timings, Unit unit, std::ostream& out) {
    // A stream without a buffer, used only to hold the format state of `out`, which is put back at
    // the end so that the caller's settings survive.
    std::ios format(nullptr);
    format.copyfmt(out);
    const bool ns = unit == Unit::Nanoseconds;
    // A run that is absent from the timings gives 0, which the table shows as a dash.
    const auto median = [&timings](const std::string& name) {
        const auto it = timings.find(name);
        return it == timings.end() ? 0.0 : it->second.median;
    };
    std::vector<std::string> columns;
    if (ns) {
        for (const std::int64_t n : sizes) {
            columns.push_back(std::to_string(n));
        }
    } else {
        // Instruction counts have a single figure per container, looked up under the suffix
        // "marginal" instead of an element count.
        columns.push_back("marginal");
    }

    out << "Containers: " << (ns ? "median ns" : "instructions") << " per element to fill and destroy; "
        << "! marks a missed target\n(targets for list, map and unordered_map on either arena: >= 3x faster than "
           "the default allocator, no slower than monotonic)\n";
    out << "(res. = through arena_resource, alloc. = through arena_allocator)\n";
    const char* const headings[] = {"default",    "monotonic",  "pool",        "res.down",
                                    "res.bAlloc", "alloc.down", "alloc.bAlloc"};
    out << std::left << std::setw(15) << "container" << std::right << std::setw(9) << (ns ? "N" : "");
    for (const char* heading : headings) {
        out << std::setw(13) << heading;
    }
    out << '\n';
    for (const char* container : containerNames) {
        // Compares pointers, not text: the loop copies the array's own pointers, so only the first
        // entry, the vector, is equal.
        const bool node = container != containerNames[0];
        for (const std::string& n : columns) {
            out << std::left << std::setw(15) << container << std::right << std::setw(9) << (ns ? n : "");
            const double standard = median(caseName(container, sources[0]) + "/" + n);
            const double monotonic = median(caseName(container, sources[1]) + "/" + n);
            for (std::size_t k = 0; k < std::size(sources); ++k) {
                const double x = median(caseName(container, sources[k]) + "/" + n);
                const bool arena = k >= 3;
                // With default 30 and monotonic 12, an arena at 11 misses because 30 < 33, while
                // one at 10 meets both targets. At monotonic 9 that 10 would miss too. A monotonic
                // figure of 0 drops the second test.
                const bool missed = node && arena && x > 0 && (standard < 3 * x || (monotonic > 0 && x > monotonic));
                std::ostringstream text;
                // Number and mark are joined first so that `setw` pads them as one cell; the blank
                // in place of "!" keeps the digits aligned.
                text << std::fixed << std::setprecision(ns ? 2 : 1) << x << (missed ? "!" : " ");
                out << std::setw(13) << (x > 0 ? text.str() : "- ");
            }
            out << '\n';
        }
    }
    out << '\n';
    out.copyfmt(format);
}

}  // namespace compare
