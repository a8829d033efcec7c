// allocAligned, allocBytes and create on both arenas: placement, padding, refusals, and
// construction that throws. Offsets are measured from where each arena starts carving.
#include "allocator/arena_poison.h"
#include "allocator/bAllocator.h"
#include "benchmark/downBump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

struct alignas(64) Wide {
    unsigned char bytes[64];
};

std::uintptr_t address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// Both arenas behind one face: a refusal reads as null, and "cursor" is the next free byte.
struct Up {
    explicit Up(std::uint64_t capacity) : arena(capacity) {}
    void* bytes(std::uint64_t size, std::uint64_t alignment) { return arena.allocBytes(size, alignment); }
    template <typename T>
    T* aligned(std::uint64_t count) {
        return arena.allocAligned<T>(count);
    }
    template <typename T>
    T* raw(std::uint64_t count) {
        return arena.alloc<T>(count);
    }
    template <typename T, typename... Args>
    T* create(Args&&... args) {
        return arena.create<T>(std::forward<Args>(args)...);
    }
    const unsigned char* cursor() const { return arena.bufferStart() + arena.bytesUsed(); }
    std::uint64_t live() const { return arena.liveAllocations(); }
    void empty() {
        while (arena.liveAllocations() > 0) {
            arena.dealloc();
        }
    }
    bAllocator arena;
};

struct Down {
    explicit Down(std::uint64_t capacity) : arena(capacity) {}
    void* bytes(std::uint64_t size, std::uint64_t alignment) {
        try {
            return arena.allocBytes(size, alignment);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    template <typename T>
    T* aligned(std::uint64_t count) {
        try {
            return arena.allocAligned<T>(count);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    template <typename T>
    T* raw(std::uint64_t count) {
        return arena.alloc<T>(count);
    }
    template <typename T, typename... Args>
    T* create(Args&&... args) {
        try {
            return arena.create<T>(std::forward<Args>(args)...);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    const unsigned char* cursor() const { return arena.cursor(); }
    std::uint64_t live() const { return 0; }
    void empty() { arena.reset(); }
    downBump arena;
};

template <typename A>
class ArenaAligned : public ::testing::Test {};
using Arenas = ::testing::Types<Up, Down>;
struct ArenaName {
    template <typename A>
    static std::string GetName(int) {
        return std::is_same<A, Up>::value ? "bAllocator" : "downBump";
    }
};
TYPED_TEST_SUITE(ArenaAligned, Arenas, ArenaName);

// The arena's state as a caller can see it; a refusal must leave all of it as it was.
template <typename A>
struct State {
    explicit State(const A& a) : cursor(a.cursor()), used(a.arena.bytesUsed()), live(a.live()) {}
    bool operator==(const State& other) const {
        return cursor == other.cursor && used == other.used && live == other.live;
    }
    const unsigned char* cursor;
    std::uint64_t used;
    std::uint64_t live;
};

TYPED_TEST(ArenaAligned, BlocksAreAlignedForTheirTypeAndWholeToTheTouch) {
    TypeParam a(4096);
    for (int round = 0; round < 2; ++round) {  // the second round runs on the rewound buffer
        ASSERT_NE(a.template raw<char>(1), nullptr);
        int* i = a.template aligned<int>(3);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(address(i) % alignof(int), 0u);
        ASSERT_NE(a.template raw<char>(1), nullptr);
        double* d = a.template aligned<double>(5);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(address(d) % alignof(double), 0u);
        ASSERT_NE(a.template raw<char>(3), nullptr);
        Wide* w = a.template aligned<Wide>(2);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(address(w) % 64, 0u);
        void* raw = a.bytes(100, 32);
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ(address(raw) % 32, 0u);
        // Every byte handed out is writable, as a typed object where it is typed: under
        // AddressSanitizer and UBSan a wrongly poisoned byte or a misaligned store is reported.
        for (int k = 0; k < 3; ++k) {
            i[k] = k;
        }
        for (int k = 0; k < 5; ++k) {
            d[k] = k * 0.5;
        }
        std::memset(w, 0xab, sizeof(Wide) * 2);
        std::memset(raw, 0xcd, 100);
        EXPECT_EQ(i[2] + d[4], 4.0);
        a.empty();
    }
}

// Up: the first aligned address at or above the cursor. Down: the highest aligned address
// that leaves the block below the cursor. Either way the padding is part of the block.
TYPED_TEST(ArenaAligned, EachBlockLiesAtTheNearestAlignedAddressAndOwnsItsPadding) {
    TypeParam a(4096);
    const struct {
        std::uint64_t skew;  // raw bytes taken first to move the cursor off alignment
        std::uint64_t size;
        std::uint64_t alignment;
    } cases[] = {{1, 4, 4}, {3, 8, 8}, {5, 1, 1}, {1, 64, 64}, {7, 24, 16}, {9, 0, 32}, {2, 3, 2}};
    for (const auto& c : cases) {
        ASSERT_NE(a.template raw<char>(c.skew), nullptr);
        const State<TypeParam> before(a);
        const auto* block = static_cast<const unsigned char*>(a.bytes(c.size, c.alignment));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(address(block) % c.alignment, 0u);
        std::uint64_t padding;
        if (std::is_same<TypeParam, Up>::value) {
            ASSERT_GE(block, before.cursor);
            padding = static_cast<std::uint64_t>(block - before.cursor);
            EXPECT_EQ(a.cursor(), block + c.size);
        } else {
            ASSERT_LE(block + c.size, before.cursor);
            padding = static_cast<std::uint64_t>(before.cursor - (block + c.size));
            EXPECT_EQ(a.cursor(), block);
        }
        EXPECT_LT(padding, c.alignment);
        EXPECT_EQ(a.arena.bytesUsed(), before.used + padding + c.size);
    }
}

// A buffer of 16 bytes from the heap is 16-aligned at both ends. After one byte, a double
// needs 7 bytes of padding and its own 8: the last 16 bytes fit exactly, 15 do not.
TYPED_TEST(ArenaAligned, ARequestFitsOnlyWhenPaddingAndBlockBothFit) {
    TypeParam exact(16);
    ASSERT_EQ(address(exact.arena.bufferStart()) % 16, 0u);
    ASSERT_NE(exact.template raw<char>(1), nullptr);
    ASSERT_NE(exact.template aligned<double>(1), nullptr);
    EXPECT_EQ(exact.arena.bytesUsed(), 16u);
    EXPECT_NE(exact.bytes(0, 8), nullptr);  // an empty block still fits at the end
    EXPECT_EQ(exact.bytes(1, 1), nullptr);
}

TEST(ArenaAligned, PaddingCanMakeARequestThatWouldFitUnalignedRefused) {
    bAllocator up(23);
    ASSERT_NE(up.alloc<char>(9), nullptr);
    EXPECT_EQ(up.allocAligned<double>(1), nullptr);  // 7 padding + 8 > 14 left
    EXPECT_EQ(up.bytesUsed(), 9u);
    EXPECT_EQ(up.liveAllocations(), 1u);
    EXPECT_NE(up.alloc<double>(1), nullptr);  // unpadded, the same 8 bytes fit

    // Below the cursor the lowest address of the right alignment is the first one above
    // base: twice base's own alignment puts it half an alignment in.
    downBump down(4096);
    const std::uintptr_t base = address(down.bufferStart());
    const std::uint64_t alignment = (base & (0 - base)) * 2;
    const std::uint64_t size = 8;
    if (alignment / 2 + size > 4096) {
        GTEST_SKIP() << "the heap handed out an unusually aligned buffer";
    }
    down.alloc<char>(4096 - (alignment / 2 + size - 1));  // leaves the aligned slot one byte short
    const unsigned char* before = down.cursor();
    EXPECT_THROW(down.allocBytes(size, alignment), std::bad_alloc);
    EXPECT_EQ(down.cursor(), before);
    EXPECT_EQ(static_cast<const void*>(down.alloc<char>(size)), before - size);
}

TYPED_TEST(ArenaAligned, RefusalsChangeNothing) {
    TypeParam a(256);
    ASSERT_NE(a.template raw<char>(3), nullptr);
    const State<TypeParam> before(a);
    const struct {
        std::uint64_t size;
        std::uint64_t alignment;
    } refused[] = {
        {1, 0},  // no alignment at all
        {1, 3},  // not powers of two
        {1, 6},        {1, 12},         {0, 24},         {1, (1ull << 63) + 1},
        {1, kMax},     {254, 1},                          // one byte too many
        {kMax, 1},                                        // sizes near 2^64: a naive size + padding wraps
        {kMax - 2, 4}, {kMax - 60, 64}, {1, 1ull << 63},  // padding to 2^63 is far larger than the buffer
    };
    for (const auto& r : refused) {
        EXPECT_EQ(a.bytes(r.size, r.alignment), nullptr) << r.size << " bytes aligned to " << r.alignment;
        EXPECT_TRUE(State<TypeParam>(a) == before);
    }
    // Counts whose byte size passes 2^64, some wrapping to a small product.
    EXPECT_EQ(a.template aligned<int>(kMax), nullptr);
    EXPECT_EQ(a.template aligned<int>(kMax / 4 + 2), nullptr);
    EXPECT_EQ(a.template aligned<double>(kMax / 8 + 2), nullptr);
    EXPECT_EQ(a.template aligned<Wide>(kMax / 64 + 2), nullptr);
    EXPECT_TRUE(State<TypeParam>(a) == before);
    EXPECT_NE(a.bytes(253, 1), nullptr);  // and the arena is still usable to its last byte
}

struct Pair {
    int first;
    double second;
};

struct Counted {
    static int built;
    explicit Counted(int v) : value(v) {
        if (v < 0) {
            throw std::invalid_argument("negative");
        }
        ++built;
    }
    int value;
};
int Counted::built = 0;

TYPED_TEST(ArenaAligned, CreateBuildsOneAlignedObjectFromItsArguments) {
    TypeParam a(256);
    ASSERT_NE(a.template raw<char>(1), nullptr);
    Pair* p = a.template create<Pair>(7, 2.5);  // an aggregate, built with braces
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(address(p) % alignof(Pair), 0u);
    EXPECT_EQ(p->first, 7);
    EXPECT_EQ(p->second, 2.5);
    Wide* w = a.template create<Wide>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(address(w) % 64, 0u);
    EXPECT_EQ(w->bytes[63], 0);  // value-initialised
    Counted* c = a.template create<Counted>(3);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->value, 3);
    if (std::is_same<TypeParam, Up>::value) {
        EXPECT_EQ(a.live(), 4u);  // one live allocation for each block
    }
}

TYPED_TEST(ArenaAligned, CreateThatThrowsLeavesTheArenaExactlyAsBefore) {
    TypeParam a(256);
    ASSERT_NE(a.template raw<char>(1), nullptr);
    const State<TypeParam> before(a);
    EXPECT_THROW(a.template create<Counted>(-1), std::invalid_argument);
    EXPECT_TRUE(State<TypeParam>(a) == before);
    Counted* c = a.template create<Counted>(1);  // the same place is handed out again
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->value, 1);
}

TYPED_TEST(ArenaAligned, CreateThatDoesNotFitBuildsNothing) {
    TypeParam a(64);
    ASSERT_NE(a.template raw<char>(1), nullptr);
    const State<TypeParam> before(a);
    Counted::built = 0;
    EXPECT_EQ(a.template create<Wide>(), nullptr);  // 64 bytes after padding: never in 63
    EXPECT_TRUE(State<TypeParam>(a) == before);
    ASSERT_NE(a.bytes(60, 1), nullptr);
    EXPECT_EQ(a.template create<Counted>(5), nullptr);
    EXPECT_EQ(Counted::built, 0);
}

TEST(ArenaAligned, ExhaustionIsReportedEachArenasOwnWay) {
    bAllocator up(8);
    EXPECT_EQ(up.allocBytes(16, 8), nullptr);
    EXPECT_EQ(up.allocAligned<double>(2), nullptr);
    EXPECT_EQ(up.create<Wide>(), nullptr);
    EXPECT_EQ(up.allocBytes(1, 5), nullptr);
    downBump down(8);
    EXPECT_THROW(down.allocBytes(16, 8), std::bad_alloc);
    EXPECT_THROW(down.allocAligned<double>(2), std::bad_alloc);
    EXPECT_THROW(down.create<Wide>(), std::bad_alloc);
    EXPECT_THROW(down.allocBytes(1, 5), std::bad_alloc);
}

// Every aligned block counts one live allocation, so the rewind rule stays as it is.
TEST(ArenaAligned, AlignedBlocksFollowTheRewindRule) {
    bAllocator arena(256);
    ASSERT_NE(arena.allocAligned<double>(2), nullptr);
    ASSERT_NE(arena.allocBytes(0, 16), nullptr);
    ASSERT_NE(arena.create<Pair>(1, 1.0), nullptr);
    EXPECT_EQ(arena.allocBytes(1, 7), nullptr);  // refused: owes no dealloc
    EXPECT_EQ(arena.liveAllocations(), 3u);
    arena.dealloc();
    arena.dealloc();
    EXPECT_NE(arena.bytesUsed(), 0u);
    arena.dealloc();
    EXPECT_EQ(arena.bytesUsed(), 0u);
}

#if defined(BUMP_ARENA_ASAN)
bool poisoned(const void* p) {
    return __asan_address_is_poisoned(p) != 0;
}

// What AddressSanitizer is told: the exact boundaries the misuse tests rely on.
TEST(ArenaPoisoning, OnlyBlocksHandedOutAreAddressable) {
    bAllocator up(128);
    EXPECT_TRUE(poisoned(up.bufferStart()));
    EXPECT_TRUE(poisoned(up.bufferStart() + 127));
    char* c = up.alloc<char>(3);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(poisoned(c + 2));
    EXPECT_TRUE(poisoned(c + 3));              // exact past the cursor
    EXPECT_EQ(up.alloc<char>(1000), nullptr);  // a refusal unpoisons nothing
    EXPECT_EQ(up.allocBytes(1, 3), nullptr);
    EXPECT_TRUE(poisoned(c + 3));
    auto* w = static_cast<unsigned char*>(up.allocBytes(8, 64));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(poisoned(w - 1));  // the padding stays poisoned
    EXPECT_FALSE(poisoned(w + 7));
    up.dealloc();
    EXPECT_FALSE(poisoned(w));
    up.dealloc();  // rewind
    EXPECT_TRUE(poisoned(c));
    EXPECT_TRUE(poisoned(w));
    ASSERT_NE(up.alloc<char>(8), nullptr);
    up.reset();
    EXPECT_TRUE(poisoned(up.bufferStart()));

    downBump down(128);
    EXPECT_TRUE(poisoned(down.bufferStart()));
    auto* d = down.allocAligned<double>(1);
    EXPECT_FALSE(poisoned(d));
    EXPECT_TRUE(poisoned(reinterpret_cast<unsigned char*>(d) - 1));
    EXPECT_THROW(down.alloc<char>(1000), std::bad_alloc);
    EXPECT_TRUE(poisoned(reinterpret_cast<unsigned char*>(d) - 1));
    down.reset();
    EXPECT_TRUE(poisoned(d));

    // 32 bytes of padding above a 64-aligned block: they stay poisoned with the block handed out.
    downBump padded(256);
    const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(padded.cursor());
    ASSERT_NE(padded.alloc<char>((top - 40) & 63), nullptr);
    auto* b = static_cast<unsigned char*>(padded.allocBytes(8, 64));
    EXPECT_FALSE(poisoned(b + 7));
    EXPECT_TRUE(poisoned(b + 8));
    EXPECT_TRUE(poisoned(b + 39));
}

// Every path that aligns a downBump block leaves the padding above it poisoned, up to the
// old cursor: 40 bytes here, whole granules, so none is made addressable by a neighbour.
TEST(ArenaPoisoning, DownBumpPaddingStaysPoisonedOnEveryAlignedPath) {
    struct alignas(64) Line {
        unsigned char bytes[64];
    };
    using Place = unsigned char* (*)(downBump&);
    const std::pair<const char*, Place> paths[] = {
        {"allocAligned", [](downBump& d) { return reinterpret_cast<unsigned char*>(d.allocAligned<Line>(1)); }},
        {"allocBytes", [](downBump& d) { return static_cast<unsigned char*>(d.allocBytes(64, 64)); }},
        {"create", [](downBump& d) { return reinterpret_cast<unsigned char*>(d.create<Line>()); }},
    };
    for (const auto& [name, place] : paths) {
        downBump d(512);
        const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(d.cursor());
        ASSERT_NE(d.alloc<char>((top - 40) & 63), nullptr);
        const unsigned char* const old = d.cursor();
        unsigned char* const block = place(d);
        ASSERT_EQ(block + 64 + 40, old) << name;
        EXPECT_FALSE(poisoned(block)) << name;
        EXPECT_FALSE(poisoned(block + 63)) << name;
        for (int i = 64; i < 64 + 40; ++i) {
            EXPECT_TRUE(poisoned(block + i)) << name << ", byte " << i;
        }
    }
}
#endif

}  // namespace
