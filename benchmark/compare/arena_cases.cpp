#include "benchmark/compare/compare_cases.h"

#include "allocator/bAllocator.h"
#include "benchmark/downBump.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <ios>
#include <iterator>
#include <memory_resource>
#include <new>
#include <sstream>
#include <string>
#include <vector>

// One allocation, priced by filling one arena (or the heap) with N blocks of one shape:
// each iteration builds the arena, makes N allocations and releases it, so the figure per
// allocation includes the arena's share of building its buffer.
namespace {

// The block shapes: an element type and a count of elements per allocation.
struct Int {
    using T = int;
    static constexpr std::uint64_t count = 1;
    static constexpr const char* name = "int";
};
struct Double {
    using T = double;
    static constexpr std::uint64_t count = 1;
    static constexpr const char* name = "double";
};
struct Block256 {
    using T = char;
    static constexpr std::uint64_t count = 256;
    static constexpr const char* name = "char[256]";
};

template <typename Shape>
constexpr std::uint64_t blockBytes = Shape::count * sizeof(typename Shape::T);

const std::int64_t fills[] = {100, 10000, 1000000};

// Makes the pointer exist at this point without claiming that memory changed, so that a
// cursor held in a register may stay there: every case pays for its own arithmetic only.
inline void keep(const void* p) {
    asm volatile("" : : "r"(p));
}

// A loop of a few instructions runs at one speed or at half of it depending on whether it
// straddles a 64-byte fetch line, which is down to code placement: identical floor and
// arena loops were measured 1.9x apart that way. Unrolling every case's loop alike makes
// the line crossings a small share of the work.
#define BUMP_UNROLL _Pragma("GCC unroll 8")

[[noreturn, gnu::cold, gnu::noinline]] void exhausted() {
    throw std::bad_alloc();
}

// The floor: a cursor moved down by hand, inline, with downBump's fit check.
template <typename Shape>
void Floor(benchmark::State& state) {
    using T = typename Shape::T;
    const std::int64_t n = state.range(0);
    const std::uint64_t bytes = static_cast<std::uint64_t>(n) * blockBytes<Shape>;
    for (auto _ : state) {
        unsigned char* const base = new unsigned char[bytes];
        unsigned char* top = base + bytes;
        BUMP_UNROLL
        for (std::int64_t i = 0; i < n; ++i) {
            std::uint64_t size;
            if (__builtin_mul_overflow(Shape::count, sizeof(T), &size) ||
                size > static_cast<std::uint64_t>(top - base)) {
                exhausted();
            }
            top -= size;
            keep(top);
        }
        benchmark::ClobberMemory();
        delete[] base;
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Both arenas alike: built with the fill's size, filled, destroyed.
template <typename Arena, typename Shape>
void ArenaFill(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const std::uint64_t bytes = static_cast<std::uint64_t>(n) * blockBytes<Shape>;
    for (auto _ : state) {
        Arena arena(bytes);
        BUMP_UNROLL
        for (std::int64_t i = 0; i < n; ++i) {
            keep(arena.template alloc<typename Shape::T>(Shape::count));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// std::pmr's bump resource over a buffer of exactly the fill's size, with no upstream.
template <typename Shape>
void Pmr(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const std::uint64_t bytes = static_cast<std::uint64_t>(n) * blockBytes<Shape>;
    for (auto _ : state) {
        unsigned char* const buffer = new unsigned char[bytes];
        {
            std::pmr::monotonic_buffer_resource resource(buffer, bytes, std::pmr::null_memory_resource());
            BUMP_UNROLL
            for (std::int64_t i = 0; i < n; ++i) {
                keep(resource.allocate(blockBytes<Shape>, alignof(typename Shape::T)));
            }
            benchmark::ClobberMemory();
        }
        delete[] buffer;
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The heap has no fill: N blocks are taken and then all returned, as an arena would be.
template <typename Shape>
void Malloc(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    std::vector<void*> blocks(static_cast<std::size_t>(n));
    for (auto _ : state) {
        BUMP_UNROLL
        for (std::int64_t i = 0; i < n; ++i) {
            void* const p = std::malloc(blockBytes<Shape>);
            keep(p);
            blocks[static_cast<std::size_t>(i)] = p;
        }
        for (void* p : blocks) {
            std::free(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <typename Shape>
void New(benchmark::State& state) {
    using T = typename Shape::T;
    const std::int64_t n = state.range(0);
    std::vector<T*> blocks(static_cast<std::size_t>(n));
    for (auto _ : state) {
        BUMP_UNROLL
        for (std::int64_t i = 0; i < n; ++i) {
            T* const p = Shape::count == 1 ? new T : new T[Shape::count];
            keep(p);
            blocks[static_cast<std::size_t>(i)] = p;
        }
        for (T* p : blocks) {
            if (Shape::count == 1) {
                delete p;
            } else {
                delete[] p;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}

const char* const kinds[] = {"floor", "downBump", "bAllocator", "pmr", "malloc", "new"};

std::string runName(const std::string& kind, const char* shape, std::int64_t n) {
    return "arena/" + kind + "/" + shape + "/" + std::to_string(n);
}

template <typename Shape>
void registerShape() {
    using Case = void (*)(benchmark::State&);
    const Case cases[] = {Floor<Shape>, ArenaFill<downBump, Shape>, ArenaFill<bAllocator, Shape>,
                          Pmr<Shape>, Malloc<Shape>, New<Shape>};
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        benchmark::internal::Benchmark* b =
            benchmark::RegisterBenchmark(("arena/" + std::string(kinds[k]) + "/" + Shape::name).c_str(), cases[k]);
        for (const std::int64_t n : fills) {
            b->Arg(n);
        }
    }
}

}  // namespace

namespace compare {

void RegisterArenaCases() {
    registerShape<Int>();
    registerShape<Double>();
    registerShape<Block256>();
}

void PrintArenaTable(const Timings& timings, std::ostream& out) {
    // The handle table follows on the same stream: leave its format as it was found.
    std::ios format(nullptr);
    format.copyfmt(out);
    const auto find = [&timings](const std::string& name) {
        const auto it = timings.find(name);
        return it == timings.end() ? 0.0 : it->second;
    };
    const auto ratio = [&out](double value, bool missed) {
        std::ostringstream cell;
        if (value > 0) {
            cell << std::fixed << std::setprecision(2) << value << (missed ? "x!" : "x ");
        } else {
            cell << "-";
        }
        out << std::setw(14) << cell.str();
    };
    const char* const shapes[] = {Int::name, Double::name, Block256::name};

    out << "Arena allocation: ns per allocation and ratios; ! marks a missed target\n"
        << "(targets: arena <= 1.25x the floor, pmr >= 3x the arena, malloc >= 10x the arena)\n";
    out << std::left << std::setw(11) << "block" << std::right << std::setw(9) << "allocs" << "  " << std::left
        << std::setw(11) << "arena" << std::right << std::setw(8) << "ns" << std::setw(14) << "vs floor"
        << std::setw(14) << "pmr/arena" << std::setw(14) << "malloc/arena" << std::setw(14) << "new/arena"
        << '\n';
    for (const char* shape : shapes) {
        for (const std::int64_t n : fills) {
            const double floor = find(runName("floor", shape, n));
            const double pmr = find(runName("pmr", shape, n));
            const double heap = find(runName("malloc", shape, n));
            const double fresh = find(runName("new", shape, n));
            for (const char* arena : {"downBump", "bAllocator"}) {
                const double ns = find(runName(arena, shape, n));
                if (ns <= 0) {
                    continue;
                }
                out << std::left << std::setw(11) << shape << std::right << std::setw(9) << n << "  " << std::left
                    << std::setw(11) << arena << std::right << std::setw(8) << std::fixed << std::setprecision(3)
                    << ns;
                ratio(floor > 0 ? ns / floor : 0, floor > 0 && ns > 1.25 * floor);
                ratio(pmr / ns, pmr > 0 && pmr < 3 * ns);
                ratio(heap / ns, heap > 0 && heap < 10 * ns);
                ratio(fresh / ns, false);
                out << '\n';
            }
        }
    }
    out << '\n';
    out.copyfmt(format);
}

}  // namespace compare
