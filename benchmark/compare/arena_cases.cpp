#include "benchmark/compare/compare_cases.h"

#include "allocator/arena.h"
#include "allocator/bAllocator.h"
#include "benchmark/downBump.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <ios>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <new>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

// One allocation, priced by filling one arena (or the heap) with N blocks of one shape:
// each iteration builds the arena, makes N allocations and releases it, so the figure per
// allocation includes the arena's share of building its buffer. Every arena case runs in two
// regimes: with its state kept in registers across the caller's loop, and with its state in
// memory, as when the caller does anything between two allocations.
namespace {

// The block shapes: an element type and a count of elements per allocation.
// `ownLoop`: the caller's own loop, one allocation a pass, as a user writes it; otherwise
// eight allocations a pass, written out (see repeat below).
struct Int {
    using T = int;
    static constexpr std::uint64_t count = 1;
    static constexpr const char* name = "int";
    static constexpr bool ownLoop = false;
};
struct IntLoop {
    using T = int;
    static constexpr std::uint64_t count = 1;
    static constexpr const char* name = "int.loop";
    static constexpr bool ownLoop = true;
};
struct Double {
    using T = double;
    static constexpr std::uint64_t count = 1;
    static constexpr const char* name = "double";
    static constexpr bool ownLoop = false;
};
struct Block256 {
    using T = char;
    static constexpr std::uint64_t count = 256;
    static constexpr const char* name = "char[256]";
    static constexpr bool ownLoop = false;
};

// A cache line, aligned as one: the over-aligned case of the aligned rows.
struct alignas(64) Line {
    unsigned char bytes[64];
};
struct Line64 {
    using T = Line;
    static constexpr std::uint64_t count = 1;
    static constexpr const char* name = "line64";
    static constexpr bool ownLoop = false;
};

template <typename Shape>
constexpr std::uint64_t blockBytes = Shape::count * sizeof(typename Shape::T);

const std::int64_t fills[] = {100, 10000, 1000000};

// Makes the object's address known outside the compiler's view, as an arena whose
// constructor is out of line has: its fields then live in memory unless the loop that uses
// them proves otherwise.
inline void escape(const void* p) {
    asm volatile("" : : "r"(p) : "memory");
}

// Regime (a), "registers": makes the block's pointer exist without claiming that memory
// changed, so that state the compiler holds in registers may stay there: every case pays for
// its own arithmetic only.
struct InRegisters {
    static constexpr const char* name = "registers";
    static void after(const void* p) { asm volatile("" : : "r"(p)); }
};
// Regime (b), "memory": the same, and any memory may have changed, so every field an
// allocation reads is loaded again and every field it writes is stored.
struct InMemory {
    static constexpr const char* name = "memory";
    static void after(const void* p) { asm volatile("" : : "r"(p) : "memory"); }
};

// A loop of a few instructions runs at one speed or at half of it depending on whether it
// straddles a 64-byte fetch line, which is down to code placement: identical floor and
// arena loops were measured 1.9x apart that way. Each pass therefore makes eight
// allocations, written out, so that line crossings and the loop's own count are a small
// share of the work. Written out rather than left to the compiler's unroller: g++ -O3
// duplicates the end of a loop whose body branches (-fsplit-paths) and then unrolls it no
// more, which would charge some cases three loop instructions per allocation and others
// three per eight.
template <typename Step>
inline void repeat(std::int64_t n, Step step) {
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        step();
        step();
        step();
        step();
        step();
        step();
        step();
        step();
    }
    for (; i < n; ++i) {
        step();
    }
}

template <typename Shape, typename Step>
inline void fill(std::int64_t n, Step step) {
    if constexpr (Shape::ownLoop) {
        for (std::int64_t i = 0; i < n; ++i) {
            step();
        }
    } else {
        repeat(n, step);
    }
}

[[noreturn, gnu::cold, gnu::noinline]] void exhausted() {
    throw std::bad_alloc();
}

// The floor: a cursor moved down by hand, inline, with downBump's fit check, its state in an
// object built and laid out as downBump's.
struct FloorCursor {
    explicit FloorCursor(std::uint64_t capacity)
        : top(nullptr), base(new unsigned char[static_cast<std::size_t>(capacity)]), capacity(capacity) {
        top = base + capacity;
    }
    ~FloorCursor() { delete[] base; }
    FloorCursor(const FloorCursor&) = delete;
    FloorCursor& operator=(const FloorCursor&) = delete;

    unsigned char* top;
    unsigned char* base;
    std::uint64_t capacity;
};

template <typename Shape, typename Regime, typename State>
void Floor(State& state) {
    using T = typename Shape::T;
    const std::int64_t n = state.range(0);
    const std::uint64_t bytes = static_cast<std::uint64_t>(n) * blockBytes<Shape>;
    for ([[maybe_unused]] auto _ : state) {
        FloorCursor cursor(bytes);
        escape(&cursor);
        fill<Shape>(n, [&cursor] {
            std::uint64_t size;
            if (__builtin_mul_overflow(Shape::count, sizeof(T), &size) ||
                size > static_cast<std::uint64_t>(cursor.top - cursor.base)) {
                exhausted();
            }
            cursor.top -= size;
            Regime::after(cursor.top);
        });
        escape(&cursor);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Both arenas alike: built with the fill's size, filled, destroyed. With `Aligned` the blocks
// come from allocAligned, and the buffer has room for the padding before the first one.
template <typename Arena, typename Shape, typename Regime, bool Aligned = false, typename State>
void ArenaFill(State& state) {
    using T = typename Shape::T;
    const std::int64_t n = state.range(0);
    const std::uint64_t bytes = static_cast<std::uint64_t>(n) * blockBytes<Shape> + (Aligned ? alignof(T) : 0);
    for ([[maybe_unused]] auto _ : state) {
        Arena arena(bytes);
        escape(&arena);
        fill<Shape>(n, [&arena] {
            if constexpr (Aligned) {
                Regime::after(arena.template allocAligned<T>(Shape::count));
            } else {
                Regime::after(arena.template alloc<T>(Shape::count));
            }
        });
        escape(&arena);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// std::pmr's bump resource over a buffer of exactly the fill's size, with no upstream. It
// aligns each block to its type, which the arenas' alloc<T> does not: rows that set the two
// side by side compare two contracts and say so.
template <typename Shape, typename Regime, typename State>
void Pmr(State& state) {
    const std::int64_t n = state.range(0);
    // Room for the padding before the first block: new[] aligns to 16 bytes only.
    const std::uint64_t bytes = static_cast<std::uint64_t>(n) * blockBytes<Shape> + alignof(typename Shape::T);
    for ([[maybe_unused]] auto _ : state) {
        unsigned char* const buffer = new unsigned char[bytes];
        {
            std::pmr::monotonic_buffer_resource resource(buffer, bytes, std::pmr::null_memory_resource());
            escape(&resource);
            fill<Shape>(
                n, [&resource] { Regime::after(resource.allocate(blockBytes<Shape>, alignof(typename Shape::T))); });
            escape(&resource);
        }
        delete[] buffer;
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The heap has no fill: N blocks are taken and then all returned, as an arena would be. A
// call into the heap is opaque, so both regimes are one here.
template <typename Shape, typename State>
void Malloc(State& state) {
    const std::int64_t n = state.range(0);
    std::vector<void*> blocks(static_cast<std::size_t>(n));
    for ([[maybe_unused]] auto _ : state) {
        std::size_t i = 0;
        repeat(n, [&blocks, &i] {
            void* const p = std::malloc(blockBytes<Shape>);
            InRegisters::after(p);
            blocks[i++] = p;
        });
        for (void* p : blocks) {
            std::free(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <typename Shape, typename State>
void New(State& state) {
    using T = typename Shape::T;
    const std::int64_t n = state.range(0);
    std::vector<T*> blocks(static_cast<std::size_t>(n));
    for ([[maybe_unused]] auto _ : state) {
        std::size_t i = 0;
        repeat(n, [&blocks, &i] {
            T* const p = Shape::count == 1 ? new T : new T[Shape::count];
            InRegisters::after(p);
            blocks[i++] = p;
        });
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

const char* const regimes[] = {InRegisters::name, InMemory::name};

// "arena/<kind>/<regime>/<block>/<N>"; malloc and new have no regime.
std::string caseName(const std::string& kind, const char* regime, const char* shape) {
    return "arena/" + kind + "/" + (regime != nullptr ? std::string(regime) + "/" : "") + shape;
}
std::string runName(const std::string& kind, const char* regime, const char* shape, const std::string& n) {
    return caseName(kind, regime, shape) + "/" + n;
}

template <typename Shape, typename Regime>
void registerRegime(const std::vector<std::int64_t>& ns) {
    using compare::AddCase;
    using compare::CountBy;
    AddCase(caseName("floor", Regime::name, Shape::name), ns, CountBy::Argument,
            [](auto& state) { Floor<Shape, Regime>(state); });
    AddCase(caseName("downBump", Regime::name, Shape::name), ns, CountBy::Argument,
            [](auto& state) { ArenaFill<downBump, Shape, Regime>(state); });
    AddCase(caseName("bAllocator", Regime::name, Shape::name), ns, CountBy::Argument,
            [](auto& state) { ArenaFill<bAllocator, Shape, Regime>(state); });
    AddCase(caseName("pmr", Regime::name, Shape::name), ns, CountBy::Argument,
            [](auto& state) { Pmr<Shape, Regime>(state); });
}

template <typename Shape>
void registerShape() {
    using compare::AddCase;
    using compare::CountBy;
    const std::vector<std::int64_t> ns(std::begin(fills), std::end(fills));
    registerRegime<Shape, InRegisters>(ns);
    registerRegime<Shape, InMemory>(ns);
    AddCase(caseName("malloc", nullptr, Shape::name), ns, CountBy::Argument, [](auto& state) { Malloc<Shape>(state); });
    AddCase(caseName("new", nullptr, Shape::name), ns, CountBy::Argument, [](auto& state) { New<Shape>(state); });
}

// Aligned blocks, the contract pmr keeps: allocAligned against monotonic_buffer_resource with
// the same alignment, and against alloc<T> of the same T.
const std::int64_t alignedFill = 10000;
const char* const alignedKinds[] = {"pmr", "downBump.allocAligned", "bAllocator.allocAligned", "downBump.alloc",
                                    "bAllocator.alloc"};

template <typename Shape, typename Regime>
void registerAligned() {
    using compare::AddCase;
    using compare::CountBy;
    const std::vector<std::int64_t> ns{alignedFill};
    const auto name = [](const char* kind) {
        return "aligned/" + std::string(kind) + "/" + Regime::name + "/" + Shape::name;
    };
    AddCase(name(alignedKinds[0]), ns, CountBy::Argument, [](auto& state) { Pmr<Shape, Regime>(state); });
    AddCase(name(alignedKinds[1]), ns, CountBy::Argument,
            [](auto& state) { ArenaFill<downBump, Shape, Regime, true>(state); });
    AddCase(name(alignedKinds[2]), ns, CountBy::Argument,
            [](auto& state) { ArenaFill<bAllocator, Shape, Regime, true>(state); });
    AddCase(name(alignedKinds[3]), ns, CountBy::Argument,
            [](auto& state) { ArenaFill<downBump, Shape, Regime>(state); });
    AddCase(name(alignedKinds[4]), ns, CountBy::Argument,
            [](auto& state) { ArenaFill<bAllocator, Shape, Regime>(state); });
}

template <typename Shape>
void registerAlignedShape() {
    registerAligned<Shape, InRegisters>();
    registerAligned<Shape, InMemory>();
}

// The growing arena, over a caller's buffer of the fill's size with no upstream, so that every
// allocation of a fill takes the inline path; its growth call is in the code all the same.
class GrowingArena {
public:
    explicit GrowingArena(std::uint64_t bytes)
        : buffer(new unsigned char[static_cast<std::size_t>(bytes + slack)]), arena(options(bytes + slack)) {}

    template <typename T>
    T* allocAligned(std::uint64_t count) {
        return arena.allocAligned<T>(static_cast<std::size_t>(count));
    }
    void* allocBytes(std::uint64_t size, std::uint64_t alignment) {
        return arena.allocBytes(static_cast<std::size_t>(size), static_cast<std::size_t>(alignment));
    }
    void* resize(void* block, std::uint64_t from, std::uint64_t to, std::uint64_t alignment) {
        return arena.resize(block, static_cast<std::size_t>(from), static_cast<std::size_t>(to),
                            static_cast<std::size_t>(alignment));
    }

    // Room for what the arena keeps in its buffer beside the blocks.
    static constexpr std::uint64_t slack = 256;

private:
    // No red zones (sanitized builds would have them): the buffer holds the fill exactly.
    bump_arenas::arena_options options(std::uint64_t bytes) const {
        bump_arenas::arena_options o;
        o.buffer = buffer.get();
        o.buffer_size = static_cast<std::size_t>(bytes);
        o.upstream = std::pmr::null_memory_resource();
        o.red_zone = 0;
        return o;
    }

    std::unique_ptr<unsigned char[]> buffer;
    bump_arenas::arena arena;
};

// The growing arena's floor: a cursor moved up by hand, rounded up to the alignment, with the
// arena's fit check and, on a miss, an out-of-line call for a new region that returns into the
// caller's loop, as every arena that grows must have. Its state is laid out as the arena's:
// the cursor, then the end.
class GrowingFloor {
public:
    explicit GrowingFloor(std::uint64_t bytes) { region(bytes + GrowingArena::slack); }
    ~GrowingFloor() {
        for (void* const r : regions) {
            std::free(r);
        }
    }
    GrowingFloor(const GrowingFloor&) = delete;
    GrowingFloor& operator=(const GrowingFloor&) = delete;

    template <typename T>
    T* allocAligned(std::uint64_t count) {
        std::uint64_t size;
        if (__builtin_mul_overflow(count, sizeof(T), &size)) {
            exhausted();
        }
        return static_cast<T*>(place(size, alignof(T)));
    }
    // The arena's contract: an alignment that is not a power of two is refused.
    void* allocBytes(std::uint64_t size, std::uint64_t alignment) {
        if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
            exhausted();
        }
        return place(size, alignment);
    }

private:
    void* place(std::uint64_t size, std::uint64_t alignment) {
        const std::uintptr_t block = (cursor + alignment - 1) & (0 - alignment);
        if (__builtin_expect(block + size <= end, 1)) {
            cursor = block + size;
            return reinterpret_cast<void*>(block);
        }
        return refill(size, alignment);
    }
    [[gnu::noinline]] void* refill(std::uint64_t size, std::uint64_t alignment) {
        region(size + alignment + 4096);
        return place(size, alignment);
    }
    void region(std::uint64_t bytes) {
        regions.reserve(regions.size() + 1);
        void* const r = std::malloc(static_cast<std::size_t>(bytes));
        if (r == nullptr) {
            exhausted();
        }
        regions.push_back(r);
        cursor = reinterpret_cast<std::uintptr_t>(r);
        end = cursor + bytes;
    }

    std::uintptr_t cursor = 0;
    std::uintptr_t end = 0;
    std::vector<void*> regions;
};

const char* const growingKinds[] = {"floor.grow", "arena"};

// The newest block grown in place: allocBytes(16, 16) and then, for the resize rows, resize
// of that block to 32 bytes, as a container grows the buffer it took last; the difference is
// resize's own cost. Both sizes are multiples of the alignment, so the cursor stays aligned.
const std::uint64_t resizeFrom = 16;
const std::uint64_t resizeTo = 32;
const std::uint64_t resizeAlignment = 16;
const char* const resizeKinds[] = {"allocBytes", "allocBytes+resize"};

template <typename Regime, bool Resize, typename State>
void ResizeFill(State& state) {
    const std::int64_t n = state.range(0);
    for ([[maybe_unused]] auto _ : state) {
        GrowingArena arena(static_cast<std::uint64_t>(n) * resizeTo + resizeAlignment);
        escape(&arena);
        repeat(n, [&arena] {
            void* const block = arena.allocBytes(resizeFrom, resizeAlignment);
            if constexpr (Resize) {
                Regime::after(arena.resize(block, resizeFrom, resizeTo, resizeAlignment));
            } else {
                Regime::after(block);
            }
        });
        escape(&arena);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <typename Regime>
void registerResize() {
    using compare::AddCase;
    using compare::CountBy;
    const std::vector<std::int64_t> ns{alignedFill};
    const auto name = [](const char* kind) { return "resize/" + std::string(kind) + "/" + Regime::name + "/16to32"; };
    AddCase(name(resizeKinds[0]), ns, CountBy::Argument, [](auto& state) { ResizeFill<Regime, false>(state); });
    AddCase(name(resizeKinds[1]), ns, CountBy::Argument, [](auto& state) { ResizeFill<Regime, true>(state); });
}

template <typename Shape, typename Regime>
void registerGrowing() {
    using compare::AddCase;
    using compare::CountBy;
    const std::vector<std::int64_t> ns{alignedFill};
    const auto name = [](const char* kind) {
        return "growing/" + std::string(kind) + "/" + Regime::name + "/" + Shape::name;
    };
    AddCase(name(growingKinds[0]), ns, CountBy::Argument,
            [](auto& state) { ArenaFill<GrowingFloor, Shape, Regime, true>(state); });
    AddCase(name(growingKinds[1]), ns, CountBy::Argument,
            [](auto& state) { ArenaFill<GrowingArena, Shape, Regime, true>(state); });
}

template <typename Shape>
void registerGrowingShape() {
    registerGrowing<Shape, InRegisters>();
    registerGrowing<Shape, InMemory>();
}

// Blocks whose alignment is known only at run time: allocBytes(24, a) with a = 16 read through
// a volatile on every call, against two cursors moved by hand. Downward, the round-up floor:
// downBump's fit checks and one mask, with no check of the alignment. Upward, a bump with
// bAllocator's own contract: a live count, null on refusal, an alignment that is not a power
// of two refused.
volatile std::uint64_t runtimeAlignment = 16;
const std::uint64_t bytesSize = 24;
const char* const bytesKinds[] = {"floor.down", "downBump", "floor.up", "bAllocator", "pmr", "floor.grow", "arena"};
constexpr int bytesKindCount = 7;

struct UpwardCursor {
    explicit UpwardCursor(std::uint64_t capacity)
        : start(static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(capacity)))),
          current(start),
          capacity(capacity),
          liveCount(0) {
        if (start == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~UpwardCursor() { std::free(start); }
    UpwardCursor(const UpwardCursor&) = delete;
    UpwardCursor& operator=(const UpwardCursor&) = delete;

    void* bytes(std::uint64_t size, std::uint64_t alignment) {
        if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
            return nullptr;
        }
        const std::uint64_t padding = (0 - reinterpret_cast<std::uintptr_t>(current)) & (alignment - 1);
        const std::uint64_t left = static_cast<std::uint64_t>((start + capacity) - current);
        if (padding > left || size > left - padding) {
            return nullptr;
        }
        current += padding + size;
        ++liveCount;
        return current - size;
    }

    unsigned char* start;
    unsigned char* current;
    std::uint64_t capacity;
    std::uint64_t liveCount;
};

template <typename Regime, typename State>
void BytesFloorDown(State& state) {
    const std::int64_t n = state.range(0);
    for ([[maybe_unused]] auto _ : state) {
        FloorCursor cursor(static_cast<std::uint64_t>(n) * (bytesSize + 16) + 16);
        escape(&cursor);
        repeat(n, [&cursor] {
            const std::uint64_t alignment = runtimeAlignment;
            const std::uintptr_t high = reinterpret_cast<std::uintptr_t>(cursor.top);
            const std::uintptr_t low = reinterpret_cast<std::uintptr_t>(cursor.base);
            if (bytesSize > high - low) {
                exhausted();
            }
            const std::uintptr_t block = (high - bytesSize) & (0 - alignment);
            if (block < low) {
                exhausted();
            }
            cursor.top -= high - block;
            Regime::after(cursor.top);
        });
        escape(&cursor);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <typename Arena, typename Regime, typename State>
void BytesFill(State& state) {
    const std::int64_t n = state.range(0);
    for ([[maybe_unused]] auto _ : state) {
        Arena arena(static_cast<std::uint64_t>(n) * (bytesSize + 16) + 16);
        escape(&arena);
        repeat(n, [&arena] {
            if constexpr (std::is_same<Arena, UpwardCursor>::value) {
                Regime::after(arena.bytes(bytesSize, runtimeAlignment));
            } else {
                Regime::after(arena.allocBytes(bytesSize, runtimeAlignment));
            }
        });
        escape(&arena);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <typename Regime, typename State>
void BytesPmr(State& state) {
    const std::int64_t n = state.range(0);
    const std::uint64_t bytes = static_cast<std::uint64_t>(n) * (bytesSize + 16) + 16;
    for ([[maybe_unused]] auto _ : state) {
        unsigned char* const buffer = new unsigned char[bytes];
        {
            std::pmr::monotonic_buffer_resource resource(buffer, bytes, std::pmr::null_memory_resource());
            escape(&resource);
            repeat(n, [&resource] { Regime::after(resource.allocate(bytesSize, runtimeAlignment)); });
            escape(&resource);
        }
        delete[] buffer;
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <typename Regime>
void registerBytes() {
    using compare::AddCase;
    using compare::CountBy;
    const std::vector<std::int64_t> ns{alignedFill};
    const auto name = [](const char* kind) { return "bytes/" + std::string(kind) + "/" + Regime::name + "/24at16"; };
    AddCase(name(bytesKinds[0]), ns, CountBy::Argument, [](auto& state) { BytesFloorDown<Regime>(state); });
    AddCase(name(bytesKinds[1]), ns, CountBy::Argument, [](auto& state) { BytesFill<downBump, Regime>(state); });
    AddCase(name(bytesKinds[2]), ns, CountBy::Argument, [](auto& state) { BytesFill<UpwardCursor, Regime>(state); });
    AddCase(name(bytesKinds[3]), ns, CountBy::Argument, [](auto& state) { BytesFill<bAllocator, Regime>(state); });
    AddCase(name(bytesKinds[4]), ns, CountBy::Argument, [](auto& state) { BytesPmr<Regime>(state); });
    AddCase(name(bytesKinds[5]), ns, CountBy::Argument, [](auto& state) { BytesFill<GrowingFloor, Regime>(state); });
    AddCase(name(bytesKinds[6]), ns, CountBy::Argument, [](auto& state) { BytesFill<GrowingArena, Regime>(state); });
}

// "1.234 [-3% +5%]": the median and how far the fastest and slowest repetitions lay from it.
std::string withSpread(const compare::Figure& figure, compare::Unit unit) {
    std::ostringstream cell;
    cell << std::fixed << std::setprecision(unit == compare::Unit::Nanoseconds ? 3 : 2) << figure.median;
    if (unit == compare::Unit::Nanoseconds && figure.median > 0) {
        cell << " [" << std::showpos << std::setprecision(0) << 100 * (figure.min / figure.median - 1) << "% "
             << 100 * (figure.max / figure.median - 1) << "%]";
    }
    return cell.str();
}

}  // namespace

namespace compare {

void RegisterArenaCases() {
    registerShape<Int>();
    registerShape<Double>();
    registerShape<Block256>();
    registerRegime<IntLoop, InRegisters>(std::vector<std::int64_t>(std::begin(fills), std::end(fills)));
    registerRegime<IntLoop, InMemory>(std::vector<std::int64_t>(std::begin(fills), std::end(fills)));
    registerAlignedShape<Int>();
    registerAlignedShape<Double>();
    registerAlignedShape<Line64>();
    registerGrowingShape<Int>();
    registerGrowingShape<Double>();
    registerGrowingShape<Line64>();
    registerBytes<InRegisters>();
    registerBytes<InMemory>();
    registerResize<InRegisters>();
    registerResize<InMemory>();
}

void PrintArenaTable(const Timings& timings, Unit unit, std::ostream& out) {
    // The handle table follows on the same stream: leave its format as it was found.
    std::ios format(nullptr);
    format.copyfmt(out);
    const auto find = [&timings](const std::string& name) {
        const auto it = timings.find(name);
        return it == timings.end() ? Figure{} : it->second;
    };
    const auto cell = [&out](double value, int precision, const char* suffix, bool missed) {
        std::ostringstream text;
        if (value != 0) {
            text << std::fixed << std::setprecision(precision) << value << suffix << (missed ? "!" : " ");
        } else {
            text << "- ";
        }
        out << std::setw(13) << text.str();
    };
    const char* const shapes[] = {Int::name, Double::name, Block256::name, IntLoop::name};
    const bool ns = unit == Unit::Nanoseconds;
    // The instruction count is the marginal cost of one allocation, the same for every N.
    std::vector<std::string> sizes;
    if (ns) {
        for (const std::int64_t n : fills) {
            sizes.push_back(std::to_string(n));
        }
    } else {
        sizes.push_back("marginal");
    }

    if (ns) {
        out << "Arena allocation: median ns per allocation [fastest, slowest repetition]; ! marks a missed target\n"
            << "(targets: arena <= 1.10x the floor with its state in registers, <= 1.25x in memory;\n"
            << " pmr >= 3x the arena; malloc >= 10x the arena)\n";
    } else {
        out << "Arena allocation: instructions per allocation under callgrind, the difference between two fills;\n"
            << "! marks a missed target (targets: downBump <= the floor; bAllocator <= the floor + 1 with its\n"
            << " state in registers, + 2 in memory; pmr >= 3x the arena; malloc >= 10x the arena)\n";
    }
    out << "pmr aligns each block and alloc<T> does not: the pmr column sets two contracts side by side.\n"
        << "Eight allocations a pass, written out; int.loop: the caller's own loop, one a pass.\n";
    out << std::left << std::setw(10) << "block" << std::right << std::setw(9) << (ns ? "allocs" : "") << "  "
        << std::left << std::setw(10) << "state in" << std::setw(11) << "arena" << std::right << std::setw(18)
        << (ns ? "ns" : "instructions") << std::setw(13) << "vs floor" << std::setw(13) << "pmr/arena" << std::setw(13)
        << "malloc/arena" << std::setw(13) << "new/arena" << '\n';
    out << std::setw(86) << "(unaligned)" << '\n';
    for (const char* shape : shapes) {
        for (const char* regime : regimes) {
            const bool registers = regime == regimes[0];
            for (const std::string& n : sizes) {
                const double floor = find(runName("floor", regime, shape, n)).median;
                const double pmr = find(runName("pmr", regime, shape, n)).median;
                const double heap = find(runName("malloc", nullptr, shape, n)).median;
                const double fresh = find(runName("new", nullptr, shape, n)).median;
                for (const char* arena : {"floor", "downBump", "bAllocator"}) {
                    const Figure figure = find(runName(arena, regime, shape, n));
                    const double x = figure.median;
                    if (x <= 0) {
                        continue;
                    }
                    const bool isFloor = arena == std::string("floor");
                    out << std::left << std::setw(10) << shape << std::right << std::setw(9) << (ns ? n : "") << "  "
                        << std::left << std::setw(10) << regime << std::setw(11) << arena << std::right << std::setw(18)
                        << withSpread(figure, unit);
                    if (isFloor) {
                        out << std::setw(13) << "";
                    } else if (ns) {
                        cell(floor > 0 ? x / floor : 0, 2, "x", floor > 0 && x > (registers ? 1.10 : 1.25) * floor);
                    } else {
                        // Whole instructions: the counts are exact, so allow for rounding only.
                        const double allowed = arena == std::string("downBump") ? 0 : (registers ? 1 : 2);
                        std::ostringstream text;
                        text << std::showpos << std::fixed << std::setprecision(2) << x - floor
                             << (x - floor > allowed + 0.005 ? "!" : " ");
                        out << std::setw(13) << text.str();
                    }
                    cell(pmr / x, 2, "x", !isFloor && pmr > 0 && pmr < 3 * x);
                    cell(heap / x, 1, "x", !isFloor && heap > 0 && heap < 10 * x);
                    cell(fresh / x, 1, "x", false);
                    out << '\n';
                }
            }
        }
    }
    out << '\n';

    out << "Aligned blocks, the same contract as pmr's: " << (ns ? "median ns" : "instructions") << " per allocation, "
        << (ns ? std::to_string(alignedFill) + " per fill" : std::string("marginal")) << "; ! marks a missed target\n"
        << "(targets: pmr/aligned >= 2.5x; aligned/alloc<T> <= 1.25x)\n";
    out << std::left << std::setw(10) << "block" << std::setw(10) << "state in" << std::setw(11) << "arena"
        << std::right << std::setw(18) << "allocAligned" << std::setw(18) << "alloc<T>" << std::setw(18) << "pmr"
        << std::setw(13) << "pmr/aligned" << std::setw(14) << "aligned/alloc" << '\n';
    const std::string fill = ns ? std::to_string(alignedFill) : "marginal";
    for (const char* shape : {Int::name, Double::name, Line64::name}) {
        for (const char* regime : regimes) {
            const auto figure = [&](const std::string& kind) {
                return find("aligned/" + kind + "/" + regime + "/" + shape + "/" + fill);
            };
            const Figure pmr = figure("pmr");
            for (const char* arena : {"downBump", "bAllocator"}) {
                const Figure aligned = figure(std::string(arena) + ".allocAligned");
                const Figure plain = figure(std::string(arena) + ".alloc");
                if (aligned.median <= 0) {
                    continue;
                }
                out << std::left << std::setw(10) << shape << std::setw(10) << regime << std::setw(11) << arena
                    << std::right << std::setw(18) << withSpread(aligned, unit) << std::setw(18)
                    << withSpread(plain, unit) << std::setw(18) << withSpread(pmr, unit);
                cell(pmr.median / aligned.median, 2, "x", pmr.median < 2.5 * aligned.median);
                out << ' ';
                cell(plain.median > 0 ? aligned.median / plain.median : 0, 2, "x",
                     aligned.median > 1.25 * plain.median);
                out << '\n';
            }
        }
    }
    out << '\n';

    out << "Growing arena: allocAligned<T> against its floor (a cursor moved up by hand, an out-of-line refill), "
        << (ns ? "median ns" : "instructions") << " per allocation, "
        << (ns ? std::to_string(alignedFill) + " per fill" : std::string("marginal")) << "; ! marks a missed target\n"
        << "(target: arena <= the floor + 1 in both regimes)\n";
    out << std::left << std::setw(10) << "block" << std::setw(10) << "state in" << std::right << std::setw(18)
        << "floor.grow" << std::setw(18) << "arena" << std::setw(13) << "arena-floor" << '\n';
    for (const char* shape : {Int::name, Double::name, Line64::name}) {
        for (const char* regime : regimes) {
            const auto figure = [&](const char* kind) {
                return find("growing/" + std::string(kind) + "/" + regime + "/" + shape + "/" + fill);
            };
            const Figure floor = figure(growingKinds[0]);
            const Figure arena = figure(growingKinds[1]);
            if (arena.median <= 0) {
                continue;
            }
            out << std::left << std::setw(10) << shape << std::setw(10) << regime << std::right << std::setw(18)
                << withSpread(floor, unit) << std::setw(18) << withSpread(arena, unit);
            std::ostringstream text;
            if (floor.median > 0) {
                const double extra = arena.median - floor.median;
                if (ns) {
                    text << std::fixed << std::setprecision(2) << arena.median / floor.median << "x ";
                } else {
                    text << std::showpos << std::fixed << std::setprecision(2) << extra << (extra > 1.005 ? "!" : " ");
                }
            } else {
                text << "- ";
            }
            out << std::setw(13) << text.str() << '\n';
        }
    }
    out << '\n';

    out << "Growing arena: resize of the newest block in place, from " << resizeFrom << " to " << resizeTo
        << " bytes after its allocBytes(" << resizeFrom << ", " << resizeAlignment << "); "
        << (ns ? "median ns" : "instructions") << " per block; ! marks a missed target\n"
        << "(target: resize <= allocBytes + 4)\n";
    out << std::left << std::setw(10) << "state in" << std::right << std::setw(18) << "allocBytes" << std::setw(20)
        << "allocBytes+resize" << std::setw(13) << "resize" << std::setw(14) << "resize-alloc" << '\n';
    for (const char* regime : regimes) {
        const Figure plain = find("resize/" + std::string(resizeKinds[0]) + "/" + regime + "/16to32/" + fill);
        const Figure resized = find("resize/" + std::string(resizeKinds[1]) + "/" + regime + "/16to32/" + fill);
        if (resized.median <= 0) {
            continue;
        }
        out << std::left << std::setw(10) << regime << std::right << std::setw(18) << withSpread(plain, unit)
            << std::setw(20) << withSpread(resized, unit);
        std::ostringstream alone;
        std::ostringstream over;
        if (plain.median > 0) {
            const double own = resized.median - plain.median;
            alone << std::fixed << std::setprecision(ns ? 3 : 2) << own << ' ';
            over << std::showpos << std::fixed << std::setprecision(ns ? 3 : 2) << own - plain.median
                 << (!ns && own - plain.median > 4.005 ? "!" : " ");
        } else {
            alone << "- ";
            over << "- ";
        }
        out << std::setw(13) << alone.str() << std::setw(14) << over.str() << '\n';
    }
    out << '\n';

    out << "Run-time alignment: allocBytes(" << bytesSize << ", a), a = 16 read at run time; "
        << (ns ? "median ns" : "instructions") << " per allocation; ! marks a missed target\n"
        << "(targets: downBump <= the round-up floor + 2; bAllocator <= the upward bump + 1; the growing arena\n"
        << " beside its floor, floor.grow, as in the table above)\n";
    out << std::left << std::setw(10) << "state in" << std::right << std::setw(18) << "floor.down" << std::setw(18)
        << "downBump" << std::setw(18) << "floor.up" << std::setw(18) << "bAllocator" << std::setw(18) << "pmr"
        << std::setw(18) << "floor.grow" << std::setw(18) << "arena" << std::setw(13) << "down-floor" << std::setw(13)
        << "up-floor" << std::setw(13) << "grow-floor" << '\n';
    for (const char* regime : regimes) {
        Figure figures[bytesKindCount];
        for (int k = 0; k < bytesKindCount; ++k) {
            figures[k] = find("bytes/" + std::string(bytesKinds[k]) + "/" + regime + "/24at16/" + fill);
        }
        out << std::left << std::setw(10) << regime << std::right;
        for (const Figure& figure : figures) {
            out << std::setw(18) << withSpread(figure, unit);
        }
        const auto over = [&](const Figure& arena, const Figure& floor, double allowed) {
            std::ostringstream text;
            if (arena.median > 0 && floor.median > 0) {
                const double extra = arena.median - floor.median;
                text << std::showpos << std::fixed << std::setprecision(2) << extra
                     << (!ns && extra > allowed + 0.005 ? "!" : " ");
            } else {
                text << "- ";
            }
            out << std::setw(13) << text.str();
        };
        over(figures[1], figures[0], 2);
        over(figures[3], figures[2], 1);
        over(figures[6], figures[5], 1e9);
        out << '\n';
    }
    out << '\n';
    out.copyfmt(format);
}

}  // namespace compare
