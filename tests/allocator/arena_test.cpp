// bump_arenas::arena over both kinds of first memory: chunks from a counting heap resource
// only, and a caller's buffer first with the same resource behind it.
#include "allocator/arena.h"
#include "allocator/arena_scope.h"
#include "tests/allocator/arena_test_support.h"
#include "tests/allocator/counting_resource.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using bump_arenas::arena;
using bump_arenas::arena_options;
using bump_arenas::arena_scope;

using arena_tests::address;
using arena_tests::Figures;
using arena_tests::figures;
using arena_tests::kMax;
using arena_tests::Throws;
using arena_tests::Tracked;

enum class First { Heap, Buffer };

class Arena : public ::testing::TestWithParam<First> {
protected:
    arena_options options() {
        arena_options o;
        o.initial_chunk = 256;
        o.max_chunk = 2048;
        o.upstream = &upstream;
        o.red_zone = 0;  // the figures below are exact; red zones (poisoning builds) have tests of their own
        if (GetParam() == First::Buffer) {
            o.buffer = buffer;
            o.buffer_size = sizeof buffer;
        }
        return o;
    }
    std::size_t bufferBytes() const { return GetParam() == First::Buffer ? sizeof buffer : 0; }
    bool inArena(const void* p, std::size_t size) const {
        const bool inBuffer =
            GetParam() == First::Buffer && address(p) >= address(buffer) && address(p) + size <= address(buffer + 512);
        return inBuffer || upstream.holds(p, size);
    }

    void TearDown() override {
        EXPECT_EQ(upstream.outstanding_blocks, 0u) << "every chunk goes back upstream";
        EXPECT_FALSE(upstream.unknown_block_returned);
    }

    counting_resource upstream;
    alignas(64) unsigned char buffer[512];
};

INSTANTIATE_TEST_SUITE_P(Both, Arena, ::testing::Values(First::Heap, First::Buffer),
                         [](const auto& info) { return info.param == First::Heap ? "Heap" : "Buffer"; });

TEST_P(Arena, BlocksAreAlignedInsideTheArenaAndApart) {
    arena a(options());
    struct Request {
        std::size_t size, alignment;
    };
    const Request requests[] = {{1, 1}, {3, 2}, {8, 8}, {24, 16}, {0, 4}, {100, 64}, {5, 256}, {700, 8}, {1, 4096}};
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (int round = 0; round < 40; ++round) {
        for (const Request& r : requests) {
            auto* p = static_cast<unsigned char*>(a.allocBytes(r.size, r.alignment));
            ASSERT_EQ(address(p) % r.alignment, 0u);
            ASSERT_TRUE(r.size == 0 || inArena(p, r.size)) << r.size << " at " << r.alignment;
            std::memset(p, static_cast<int>(blocks.size() & 0xff), r.size);
            blocks.emplace_back(p, r.size);
        }
        auto* d = a.allocAligned<double>(3);
        ASSERT_EQ(address(d) % alignof(double), 0u);
        std::memset(d, static_cast<int>(blocks.size() & 0xff), 3 * sizeof(double));
        blocks.emplace_back(reinterpret_cast<unsigned char*>(d), 3 * sizeof(double));
    }
    // Every block still holds its own pattern: none was handed out twice.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        for (std::size_t j = 0; j < blocks[i].second; ++j) {
            ASSERT_EQ(blocks[i].first[j], static_cast<unsigned char>(i & 0xff)) << "block " << i;
        }
    }
    EXPECT_GT(a.chunk_count(), 3u);
    EXPECT_EQ(a.bytes_reserved(), upstream.outstanding_bytes + bufferBytes());
}

TEST_P(Arena, PaddingCountsAsAllocated) {
    arena a(options());
    a.allocBytes(1, 1);
    a.allocBytes(8, 8);
    EXPECT_EQ(a.bytes_allocated(), 16u);
    a.allocAligned<char>(3);
    EXPECT_EQ(a.bytes_allocated(), 19u);
}

TEST_P(Arena, RefusalsThrowAndChangeNothing) {
    arena_options o = options();
    o.byte_limit = 4096;
    arena a(o);
    a.allocBytes(40, 8);
    arena_tests::ExpectRefusalsChangeNothing(a);
    const Figures before = figures(a);
    // An upstream that refuses: a request that needs a chunk fails, one that fits still succeeds.
    upstream.refuse = true;
    EXPECT_THROW(a.allocBytes(3000, 8), std::bad_alloc);
    EXPECT_EQ(figures(a), before);
    EXPECT_NE(a.tryAllocBytes(8, 8), nullptr);
}

TEST_P(Arena, TheLimitCapsWhatIsTakenFromUpstream) {
    arena_options o = options();
    o.byte_limit = 1000;
    arena a(o);
    std::size_t served = 0;
    while (a.tryAllocBytes(48, 16) != nullptr) {
        served += 48;
        ASSERT_LE(upstream.outstanding_bytes, 1000u);
    }
    EXPECT_GT(served, bufferBytes());
    EXPECT_GT(upstream.outstanding_bytes, 1000u - 64u) << "the last chunk shrinks to fit under the limit";
    const Figures full = figures(a);
    EXPECT_THROW(a.allocBytes(48, 16), std::bad_alloc);
    EXPECT_EQ(figures(a), full);
    // Freed chunks make room again.
    a.reset();
    EXPECT_NE(a.tryAllocBytes(48, 16), nullptr);
}

TEST_P(Arena, ChunksDoubleUpToTheCap) {
    arena a(options());
    if (GetParam() == First::Buffer) {
        a.allocBytes(sizeof buffer, 1);  // the buffer serves first
        EXPECT_EQ(upstream.allocations, 0u);
    }
    std::vector<std::size_t> sizes;
    std::size_t outstanding = upstream.outstanding_bytes;
    for (int i = 0; i < 2000; ++i) {
        a.allocBytes(16, 16);
        if (upstream.outstanding_bytes != outstanding) {
            sizes.push_back(upstream.outstanding_bytes - outstanding);
            outstanding = upstream.outstanding_bytes;
        }
    }
    sizes.resize(6);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{256, 512, 1024, 2048, 2048, 2048}));
}

TEST_P(Arena, ALargeRequestGetsAChunkOfItsOwn) {
    arena a(options());
    if (GetParam() == First::Buffer) {
        a.allocBytes(sizeof buffer - 64, 1);  // leaves the buffer room for two small blocks only
    }
    auto* first = static_cast<unsigned char*>(a.allocBytes(10, 1));
    const std::size_t reserved = a.bytes_reserved();
    auto* big = static_cast<unsigned char*>(a.allocBytes(100000, 8));
    auto* second = static_cast<unsigned char*>(a.allocBytes(10, 1));
    EXPECT_EQ(second, first + 10) << "the small requests stay in their chunk";
    EXPECT_LE(a.bytes_reserved() - reserved, 100000u + 64u);
    EXPECT_TRUE(inArena(big, 100000));
    std::memset(big, 1, 100000);
}

TEST_P(Arena, DestructorsRunOnceNewestFirstAtEveryEnd) {
    enum class End { Rewind, Reset, Release, Destroy };
    for (const End end : {End::Rewind, End::Reset, End::Release, End::Destroy}) {
        std::vector<int> log;
        {
            arena a(options());
            const arena::mark m = a.checkpoint();
            for (int id = 0; id < 100; ++id) {
                a.create<Tracked>(log, id);
                a.create<std::string>(40, 'x');  // its own heap buffer is freed too (the leak check sees it)
                a.allocBytes(30, 8);
            }
            EXPECT_TRUE(log.empty());
            switch (end) {
                case End::Rewind:
                    a.rewind(m);
                    break;
                case End::Reset:
                    a.reset();
                    break;
                case End::Release:
                    a.release();
                    break;
                case End::Destroy:
                    break;
            }
        }
        ASSERT_EQ(log.size(), 100u) << static_cast<int>(end);
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(log[static_cast<std::size_t>(i)], 99 - i);
        }
    }
}

TEST_P(Arena, OverAlignedObjectsWithDestructorsAreAlignedAndDestroyed) {
    struct alignas(64) Wide {
        Wide(std::vector<int>& log, int id) : tracked(log, id) {}
        Tracked tracked;
    };
    std::vector<int> log;
    {
        arena a(options());
        for (int id = 0; id < 50; ++id) {
            a.allocBytes(static_cast<std::size_t>(id % 7), 1);
            const Wide* const w = a.create<Wide>(log, id);
            ASSERT_EQ(address(w) % 64, 0u);
            ASSERT_TRUE(inArena(w, sizeof(Wide)));
        }
    }
    ASSERT_EQ(log.size(), 50u);
    EXPECT_EQ(log.front(), 49);
    EXPECT_EQ(log.back(), 0);
}

TEST_P(Arena, AThrowingConstructorLeavesTheArenaAsItWas) {
    std::vector<int> log;
    arena a(options());
    a.create<Tracked>(log, 1);
    void* const next = a.allocBytes(0, 16);
    const Figures before = figures(a);
    const std::size_t outstanding = upstream.outstanding_bytes;
    EXPECT_THROW(a.create<Throws>(0), std::runtime_error);
    EXPECT_EQ(figures(a), before);
    // A constructor that used the arena itself, took a chunk of its own and then threw: what
    // it made is destroyed and what it took given back.
    struct UsesTheArena {
        UsesTheArena(arena& a, std::vector<int>& log) {
            a.create<Tracked>(log, 2);
            a.allocBytes(5000, 8);
            a.create<Tracked>(log, 3);
            static_cast<void>(a.checkpoint());
            throw std::runtime_error("after using the arena");
        }
        ~UsesTheArena() {}
    };
    EXPECT_THROW(a.create<UsesTheArena>(a, log), std::runtime_error);
    EXPECT_EQ(log, (std::vector<int>{3, 2}));
    EXPECT_EQ(figures(a), before);
    EXPECT_EQ(upstream.outstanding_bytes, outstanding);
    EXPECT_EQ(a.allocBytes(0, 16), next);
    log.clear();
    a.reset();
    EXPECT_EQ(log, std::vector<int>{1}) << "no record was left for the objects that failed";
}

// Objects of one type made back to back share a destructor record; every rule must hold
// across the joins: marks inside a run, types alternating, a run crossing into a new chunk,
// a failed constructor in the middle, and a constructor that makes objects of its own.
TEST_P(Arena, ObjectsMadeBackToBackKeepEveryDestructorRule) {
    struct Other {
        Other(std::vector<int>& log, int id) : tracked(log, id) {}
        Tracked tracked;
    };
    // Below 0 it throws: at -2 after making an object in the arena, at -3 after also taking a
    // chunk and a mark.
    struct MaybeThrows {
        MaybeThrows(arena& a, std::vector<int>& log, int id) : tracked(log, id) {
            if (id <= -2) {
                a.create<Tracked>(log, 100);
            }
            if (id <= -3) {
                a.allocBytes(5000, 8);
                static_cast<void>(a.checkpoint());
            }
            if (id < 0) {
                throw std::runtime_error("constructor");
            }
        }
        Tracked tracked;
    };
    const auto descending = [](int from, int to) {
        std::vector<int> ids;
        for (int id = from; id >= to; --id) {
            ids.push_back(id);
        }
        return ids;
    };
    std::vector<int> log;
    arena a(options());
    {  // a mark in the middle of a run: only the objects after it go
        for (int id = 0; id < 5; ++id) {
            a.create<Tracked>(log, id);
        }
        const arena::mark m = a.checkpoint();
        for (int id = 5; id < 10; ++id) {
            a.create<Tracked>(log, id);
        }
        a.rewind(m);
        EXPECT_EQ(log, descending(9, 5));
        log.clear();
        {
            arena_scope scope(a);
            a.create<Tracked>(log, 20);
        }
        EXPECT_EQ(log, std::vector<int>{20});
        log.clear();
        a.create<Tracked>(log, 5);  // lands right after the run again
        a.reset();
        EXPECT_EQ(log, descending(5, 0));
        log.clear();
    }
    {  // two types alternating, then one type over many chunks (the buffer included)
        for (int id = 0; id < 40; ++id) {
            if (id % 3 == 0) {
                a.create<Other>(log, id);
            } else {
                a.create<Tracked>(log, id);
            }
        }
        const std::size_t chunks = a.chunk_count();
        std::vector<const Tracked*> made;
        for (int id = 40; id < 400; ++id) {
            made.push_back(a.create<Tracked>(log, id));
            ASSERT_TRUE(inArena(made.back(), sizeof(Tracked)));
            ASSERT_EQ(address(made.back()) % alignof(Tracked), 0u);
            if (made.size() > 1) {
                const std::uintptr_t previous = address(made[made.size() - 2]);
                ASSERT_TRUE(address(made.back()) >= previous + sizeof(Tracked) ||
                            address(made.back()) + sizeof(Tracked) <= previous);
            }
        }
        EXPECT_GT(a.chunk_count(), chunks + 2);
        a.reset();
        EXPECT_EQ(log, descending(399, 0));
        log.clear();
    }
    {  // a failed constructor in the middle of a run changes nothing, and the run goes on
        for (int id = 0; id < 5; ++id) {
            a.create<MaybeThrows>(a, log, id);
        }
        const Figures before = figures(a);
        const std::size_t outstanding = upstream.outstanding_bytes;
        void* const next = a.allocBytes(0, 1);
        // Its built member goes as the exception leaves it, then what it made in the arena.
        const std::vector<int> destroyed[] = {{-1}, {-2, 100}, {-3, 100}};
        for (const int id : {-1, -2, -3}) {
            EXPECT_THROW(a.create<MaybeThrows>(a, log, id), std::runtime_error);
            EXPECT_EQ(log, destroyed[-id - 1]) << id;
            log.clear();
            EXPECT_EQ(figures(a), before) << id;
            EXPECT_EQ(upstream.outstanding_bytes, outstanding) << id;
            EXPECT_EQ(a.allocBytes(0, 1), next) << id;
        }
        for (int id = 5; id < 10; ++id) {
            a.create<MaybeThrows>(a, log, id);
        }
        a.reset();
        EXPECT_EQ(log, descending(9, 0));
        log.clear();
    }
    {  // a constructor that makes an object of the same type first: the outer one, finished
        // last, still goes first
        struct Nests {
            Nests(arena& a, std::vector<int>& log, int id) : tracked(log, id) {
                if (id == 2) {
                    a.create<Nests>(a, log, 3);
                }
            }
            Tracked tracked;
        };
        a.create<Nests>(a, log, 1);
        a.create<Nests>(a, log, 2);
        a.create<Nests>(a, log, 4);
        a.reset();
        EXPECT_EQ(log, (std::vector<int>{4, 2, 3, 1}));
    }
}

TEST_P(Arena, MarksNestAndStaleOnesAreRefused) {
    arena a(options());
    std::vector<int> log;
    const arena::mark outer = a.checkpoint();
    a.create<Tracked>(log, 1);
    a.allocBytes(1000, 8);
    const Figures atInner = figures(a);
    const arena::mark inner = a.checkpoint();
    void* const afterInner = a.allocBytes(0, 1);
    a.create<Tracked>(log, 2);
    a.allocBytes(3000, 8);
    a.rewind(inner);
    EXPECT_EQ(log, std::vector<int>{2});
    EXPECT_EQ(a.bytes_allocated(), atInner.allocated + 16) << "the checkpoint's own record stays";
    a.rewind(inner);  // a mark stays usable after a rewind to it
    EXPECT_EQ(a.allocBytes(0, 1), afterInner);
    a.rewind(outer);
    EXPECT_EQ(log, (std::vector<int>{2, 1}));

    // Refused, with nothing changed: a mark rewound past, even once the arena has grown past
    // its place again and a new mark may sit on its record's old address.
    a.allocBytes(1000, 8);
    a.allocBytes(8, 8);
    const arena::mark again = a.checkpoint();
    a.allocBytes(3000, 8);
    const Figures now = figures(a);
    EXPECT_THROW(a.rewind(inner), std::invalid_argument);
    EXPECT_EQ(figures(a), now);
    a.rewind(again);
    // A newer mark whose record lands where a stale one's was: the serial tells them apart.
    const arena::mark first = a.checkpoint();
    a.allocBytes(8, 8);
    const arena::mark stale = a.checkpoint();
    a.rewind(first);
    a.allocBytes(8, 8);
    const arena::mark reused = a.checkpoint();
    a.allocBytes(100, 8);
    const Figures later = figures(a);
    EXPECT_THROW(a.rewind(stale), std::invalid_argument);
    EXPECT_EQ(figures(a), later);
    a.rewind(reused);
    a.reset();
    EXPECT_THROW(a.rewind(outer), std::invalid_argument);
    EXPECT_THROW(a.rewind(arena::mark{}), std::invalid_argument);
    arena other(options());
    EXPECT_THROW(other.rewind(a.checkpoint()), std::invalid_argument);
}

TEST_P(Arena, RewindKeepsOneChunkForReuse) {
    arena a(options());
    a.allocBytes(16, 16);
    const Figures before = figures(a);
    const arena::mark m = a.checkpoint();
    for (int i = 0; i < 300; ++i) {
        a.allocBytes(24, 8);
    }
    a.allocBytes(10000, 8);
    ASSERT_GT(a.chunk_count(), before.chunks + 3);
    a.rewind(m);
    EXPECT_EQ(a.chunk_count(), before.chunks + 1);
    EXPECT_GE(a.bytes_reserved() - before.reserved, 10000u);  // the largest one
    // A second round is served from the kept chunk: upstream is not asked again.
    const std::size_t asked = upstream.allocations;
    a.allocBytes(9000, 8);
    EXPECT_EQ(upstream.allocations, asked);
}

TEST_P(Arena, ScopesRewindWhenTheyEnd) {
    arena a(options());
    std::vector<int> log;
    a.create<Tracked>(log, 0);
    const std::size_t before = a.bytes_allocated();
    {
        arena_scope outer(a);
        a.create<Tracked>(log, 1);
        {
            arena_scope inner(a);
            a.create<Tracked>(log, 2);
            a.allocBytes(5000, 8);
        }
        EXPECT_EQ(log, std::vector<int>{2});
        a.create<Tracked>(log, 3);
    }
    EXPECT_EQ(log, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(a.bytes_allocated(), before);
    {
        arena_scope outlived(a);
        a.reset();  // nothing left for the scope to free; its end does nothing
    }
    EXPECT_EQ(log, (std::vector<int>{2, 3, 1, 0}));
}

TEST_P(Arena, ResetKeepsTheLargestChunkAndReleaseReturnsAll) {
    arena a(options());
    for (int i = 0; i < 200; ++i) {
        a.allocBytes(40, 8);
    }
    a.allocBytes(20000, 8);
    a.reset();
    EXPECT_EQ(a.bytes_allocated(), 0u);
    EXPECT_EQ(a.chunk_count(), 1u + (GetParam() == First::Buffer ? 1u : 0u));
    EXPECT_GE(upstream.outstanding_bytes, 20000u);
    EXPECT_EQ(a.bytes_reserved(), upstream.outstanding_bytes + bufferBytes());
    void* const p = a.allocBytes(64, 64);
    if (GetParam() == First::Buffer) {
        EXPECT_EQ(p, buffer) << "the caller's buffer serves first again";
    }
    a.release();
    EXPECT_EQ(upstream.outstanding_blocks, 0u);
    EXPECT_EQ(figures(a), (Figures{0, bufferBytes(), GetParam() == First::Buffer ? 1u : 0u}));
    EXPECT_NE(a.allocBytes(8, 8), nullptr);
}

TEST_P(Arena, MovesHandOverEverything) {
    std::vector<int> log;
    arena a(options());
    a.create<Tracked>(log, 1);
    a.allocBytes(3000, 8);
    const Figures before = figures(a);
    const arena::mark m = a.checkpoint();
    arena b(std::move(a));
    EXPECT_EQ(figures(b), (Figures{before.allocated + 16, before.reserved, before.chunks}));
    EXPECT_EQ(figures(a), (Figures{0, 0, 0}));
    a.create<Tracked>(log, 2);  // the moved-from arena is usable
    EXPECT_THROW(a.rewind(m), std::invalid_argument);
    b.rewind(m);  // marks travel with the memory

    arena_options own = options();
    own.buffer = nullptr;  // one buffer serves one arena
    own.buffer_size = 0;
    arena c(own);
    c.create<Tracked>(log, 3);
    c = std::move(b);
    EXPECT_EQ(log, std::vector<int>{3}) << "assignment frees what the target held";
    EXPECT_EQ(figures(b), (Figures{0, 0, 0}));
    c.release();
    a.release();
    EXPECT_EQ(log, (std::vector<int>{3, 1, 2}));
}

TEST(ArenaOptions, NonsenseIsRefusedAtConstruction) {
    arena_options o;
    o.upstream = nullptr;
    EXPECT_THROW(arena{o}, std::invalid_argument);
    o = arena_options{};
    o.buffer_size = 16;
    EXPECT_THROW(arena{o}, std::invalid_argument);
    EXPECT_THROW(arena(nullptr, 8), std::invalid_argument);
    o = arena_options{};
    o.red_zone = std::size_t{1} << 62;
    EXPECT_THROW(arena{o}, std::invalid_argument);
}

TEST(ArenaCallerBuffer, PastTheBufferWithNoUpstreamIsRefused) {
    alignas(16) unsigned char buffer[256];
    arena_options o;
    o.buffer = buffer;
    o.buffer_size = sizeof buffer;
    o.upstream = std::pmr::null_memory_resource();
    o.red_zone = 0;  // exact figures
    arena a(o);
    EXPECT_EQ(a.allocBytes(200, 8), buffer);
    EXPECT_THROW(a.allocBytes(100, 8), std::bad_alloc);
    EXPECT_EQ(a.tryAllocBytes(100, 8), nullptr);
    EXPECT_NE(a.tryAllocBytes(56, 8), nullptr);
    EXPECT_EQ(figures(a), (Figures{256, 256, 1}));
    a.release();
    EXPECT_EQ(a.allocBytes(8, 8), buffer);
}

// A loop that takes a checkpoint, allocates and rewinds holds still after its first round,
// with or without red zones, in every form: marks nested, scopes, marks inside scopes.
TEST_P(Arena, CheckpointLoopsHoldStill) {
    struct Loop {
        const char* name;
        int rounds;  // a leak shows after any; the marks' loops run a server's million requests
        std::function<void(arena&)> cycle;
    };
    const Loop loops[] = {
        {"mark", 1000000,
         [](arena& a) {
             const arena::mark m = a.checkpoint();
             a.allocBytes(64, 8);
             a.rewind(m);
         }},
        {"nested marks", 1000000,
         [](arena& a) {
             const arena::mark outer = a.checkpoint();
             a.allocBytes(64, 8);
             const arena::mark inner = a.checkpoint();
             a.allocBytes(24, 8);
             a.rewind(inner);
             a.rewind(outer);
         }},
        {"scope", 100000,
         [](arena& a) {
             arena_scope s(a);
             a.allocBytes(64, 8);
         }},
        {"mark in nested scopes", 100000,
         [](arena& a) {
             arena_scope outer(a);
             const arena::mark m = a.checkpoint();
             {
                 arena_scope inner(a);
                 a.allocBytes(64, 8);
             }
             a.allocBytes(8, 8);
             a.rewind(m);
         }},
    };
    // Red zones exist only in builds that poison.
    const std::size_t redZones = bump_arenas::detail::red_zones ? 2 : 1;
    for (std::size_t redZone = 0; redZone < 16 * redZones; redZone += 16) {
        for (const Loop& loop : loops) {
            arena_options o = options();
            o.red_zone = redZone;
            arena a(o);
            a.allocBytes(8, 8);
            loop.cycle(a);
            const Figures settled = figures(a);
            for (int i = 0; i < loop.rounds; ++i) {
                loop.cycle(a);
            }
            EXPECT_EQ(figures(a), settled) << loop.name << ", red zone " << redZone;
        }
    }
}

// Marks made at one point share one record: each stays usable, later ones go stale, and a
// scope that shares its record with an older mark leaves that mark live.
TEST_P(Arena, MarksAtOnePointShareTheirRecord) {
    arena a(options());
    const arena::mark first = a.checkpoint();
    const Figures once = figures(a);
    const arena::mark second = a.checkpoint();
    EXPECT_EQ(figures(a), once);
    a.allocBytes(100, 8);
    const arena::mark later = a.checkpoint();
    a.rewind(second);
    EXPECT_EQ(figures(a), once);
    a.rewind(first);
    EXPECT_THROW(a.rewind(later), std::invalid_argument);
    {
        arena_scope s(a);  // shares first's record
        a.allocBytes(100, 8);
    }
    EXPECT_EQ(figures(a), once);
    a.allocBytes(100, 8);
    a.rewind(first);  // still live
    arena::mark inside;
    {
        arena_scope outer(a);
        a.allocBytes(8, 8);
        arena_scope inner(a);
        inside = a.checkpoint();  // shares inner's record, which inner drops
    }
    EXPECT_EQ(figures(a), once);
    EXPECT_THROW(a.rewind(inside), std::invalid_argument);
}

// Serial numbers alone match a mark made after the heap handed the same memory to a new
// arena; each arena's marks are its own, and a move hands them over.
TEST(ArenaMarks, AMarkBelongsToOneArenaAcrossMovesAndReuse) {
    std::vector<int> log;
    arena a;
    a.create<Tracked>(log, 1);
    const arena::mark m = a.checkpoint();
    a = arena();  // the old chunk goes back to the heap, which hands it out again
    a.create<Tracked>(log, 2);
    static_cast<void>(a.checkpoint());  // its record where m's was, its serial the same
    EXPECT_THROW(a.rewind(m), std::invalid_argument);
    a.allocBytes(56, 16);
    static_cast<void>(a.checkpoint());
    EXPECT_THROW(a.rewind(m), std::invalid_argument);
    a.release();
    EXPECT_EQ(log, (std::vector<int>{1, 2}));

    arena b;
    const arena::mark mb = b.checkpoint();
    arena c(std::move(b));
    static_cast<void>(b.checkpoint());
    EXPECT_THROW(b.rewind(mb), std::invalid_argument);
    c.rewind(mb);
    b = std::move(c);
    b.rewind(mb);

    arena d;
    const arena::mark md = d.checkpoint();
    d.release();
    arena e;
    e.allocBytes(56, 16);
    static_cast<void>(e.checkpoint());
    EXPECT_THROW(e.rewind(md), std::invalid_argument);
    EXPECT_THROW(d.rewind(md), std::invalid_argument);
}

// 2^62 bytes or alignment and more never reach upstream; just below, upstream is asked and
// its refusal is a bad_alloc with nothing changed.
TEST_P(Arena, RequestsFrom2To62OnAreRefusedBeforeUpstream) {
    constexpr std::size_t bound = std::size_t{1} << 62;
    struct Request {
        std::size_t size, alignment;
        bool asksUpstream;
    };
    const Request requests[] = {{bound - 1, 8, true},        {bound, 8, false}, {bound + 1, 8, false},
                                {8, bound / 2, true},        {8, bound, false}, {8, bound * 2, false},
                                {bound - 1, bound / 2, true}};
    upstream.largest = 1 << 20;
    arena a(options());
    a.allocBytes(8, 8);
    const Figures before = figures(a);
    for (const Request& r : requests) {
        const std::size_t asked = upstream.requests;
        EXPECT_THROW(a.allocBytes(r.size, r.alignment), std::bad_alloc) << r.size << " at " << r.alignment;
        EXPECT_EQ(a.tryAllocBytes(r.size, r.alignment), nullptr);
        EXPECT_EQ(upstream.requests - asked, r.asksUpstream ? 2u : 0u) << r.size << " at " << r.alignment;
        EXPECT_EQ(figures(a), before);
    }
}

TEST_P(Arena, ResizeGrowsAndShrinksTheNewestBlockInPlace) {
    arena a(options());
    auto* p = static_cast<unsigned char*>(a.allocBytes(16, 16));
    std::memset(p, 1, 16);
    const std::size_t base = a.bytes_allocated() - 16;
    EXPECT_EQ(a.resize(p, 16, 48), p);
    EXPECT_EQ(a.bytes_allocated(), base + 48);
    std::memset(p, 2, 48);
    EXPECT_EQ(a.resize(p, 48, 8), p);
    EXPECT_EQ(a.bytes_allocated(), base + 8);
    EXPECT_EQ(a.allocBytes(8, 8), p + 8) << "a shrunk block gives its bytes back";
    // Older now: it moves, copied, to a block of its own, and the old one stays.
    auto* moved = static_cast<unsigned char*>(a.resize(p, 8, 32));
    ASSERT_NE(moved, p);
    EXPECT_EQ(address(moved) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(std::vector<unsigned char>(moved, moved + 8), std::vector<unsigned char>(8, 2));
    EXPECT_EQ(p[7], 2);
    // Newest but misaligned for what is asked: it moves.
    auto* small = static_cast<unsigned char*>(a.allocBytes(8, 8));
    const bool aligned64 = address(small) % 64 == 0;
    auto* wide = static_cast<unsigned char*>(a.resize(small, 8, 16, 64));
    EXPECT_EQ(address(wide) % 64, 0u);
    EXPECT_EQ(wide == small, aligned64);
    // Newest with no room left in its chunk: a chunk of its own, and the old block is given
    // back to the chunk it stood at the end of.
    auto* last = static_cast<unsigned char*>(a.allocBytes(8, 8));
    std::memset(last, 3, 8);
    auto* big = static_cast<unsigned char*>(a.resize(last, 8, 10000));
    ASSERT_NE(big, last);
    EXPECT_TRUE(inArena(big, 10000));
    EXPECT_EQ(big[7], 3);
    EXPECT_EQ(a.allocBytes(8, 8), last);
    // Refused, with nothing changed, where tryAllocBytes refuses.
    auto* newest = a.allocBytes(8, 8);
    const Figures before = figures(a);
    EXPECT_EQ(a.resize(newest, 8, std::size_t{1} << 62), nullptr);
    EXPECT_EQ(a.resize(newest, 8, 16, 3), nullptr);
    EXPECT_EQ(a.resize(p, 8, 16, 0), nullptr);
    upstream.refuse = true;
    EXPECT_EQ(a.resize(newest, 8, 100000), nullptr);
    EXPECT_EQ(figures(a), before);
}

TEST_P(Arena, GiveBackTakesOnlyTheNewestBlock) {
    arena a(options());
    void* const older = a.allocBytes(24, 8);
    void* const newest = a.allocBytes(24, 8);
    const Figures full = figures(a);
    a.give_back(older, 24);
    a.give_back(newest, 23);  // not the newest block with that size
    EXPECT_EQ(figures(a), full);
    a.give_back(newest, 24);
    EXPECT_EQ(a.bytes_allocated(), full.allocated - 24);
    EXPECT_EQ(a.allocBytes(24, 8), newest);
}

TEST_P(Arena, CopiesLandInTheArena) {
    arena a(options());
    const std::string_view text = a.copy("words");
    EXPECT_EQ(text, "words");
    EXPECT_EQ(text.data()[5], '\0');
    EXPECT_TRUE(inArena(text.data(), 6));
    const std::string_view empty = a.copy(std::string_view());
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.data()[0], '\0');
    const double values[] = {1.5, 2.5, 3.5};
    double* const copied = a.copy_n(values, 3);
    EXPECT_EQ(address(copied) % alignof(double), 0u);
    EXPECT_EQ(std::vector<double>(copied, copied + 3), std::vector<double>(values, values + 3));
    EXPECT_NE(a.copy_n(values, 0), nullptr);
    const Figures before = figures(a);
    upstream.refuse = true;
    EXPECT_THROW(a.copy(std::string(5000, 'x')), std::bad_alloc);
    EXPECT_THROW(a.copy_n(values, kMax / 4), std::bad_alloc);
    EXPECT_EQ(figures(a), before);
}

TEST_P(Arena, OwnsTellsTheArenasMemory) {
    arena a(options());
    int outside = 0;
    EXPECT_FALSE(a.owns(&outside));
    EXPECT_FALSE(a.owns(nullptr));
    auto* first = static_cast<unsigned char*>(a.allocBytes(16, 8));
    EXPECT_TRUE(a.owns(first));
    const arena::mark m = a.checkpoint();
    auto* big = static_cast<unsigned char*>(a.allocBytes(10000, 8));
    EXPECT_TRUE(a.owns(big + 9999));
    a.rewind(m);
    EXPECT_TRUE(a.owns(big)) << "the kept spare is still held";
    a.release();
    EXPECT_EQ(a.owns(first), GetParam() == First::Buffer);
    EXPECT_FALSE(a.owns(big));
    EXPECT_EQ(a.owns(buffer + sizeof buffer - 1), GetParam() == First::Buffer);
    EXPECT_FALSE(a.owns(buffer + sizeof buffer));
}

// A limit set below what is held frees nothing and refuses further chunks; raised again, it
// lets them through.
TEST_P(Arena, TheByteLimitChangesOnALiveArena) {
    arena a(options());
    EXPECT_EQ(a.byte_limit(), kMax);
    a.allocBytes(sizeof buffer, 1);
    a.allocBytes(100, 8);
    const Figures held = figures(a);
    a.set_byte_limit(100);
    EXPECT_EQ(a.byte_limit(), 100u);
    EXPECT_EQ(figures(a), held);
    EXPECT_THROW(a.allocBytes(1000, 8), std::bad_alloc);
    EXPECT_EQ(figures(a), held);
    EXPECT_NE(a.tryAllocBytes(8, 8), nullptr) << "the current chunk still serves";
    // A spare given up is not enough when what stays held is over the limit already.
    const arena::mark m = a.checkpoint();
    a.set_byte_limit(kMax);
    a.allocBytes(3000, 8);
    a.rewind(m);
    a.set_byte_limit(upstream.outstanding_bytes - 1);
    const Figures withSpare = figures(a);
    EXPECT_THROW(a.allocBytes(5000, 8), std::bad_alloc);
    EXPECT_EQ(figures(a), withSpare);
    a.set_byte_limit(kMax);
    EXPECT_NE(a.tryAllocBytes(5000, 8), nullptr);
}

// Under the limit, the kept spare is given up when that makes room for the chunk needed.
TEST_P(Arena, UnderTheLimitTheSpareIsGivenUpToMakeRoom) {
    arena_options o = options();
    o.byte_limit = 3000;
    arena a(o);
    a.allocBytes(16, 16);
    const arena::mark m = a.checkpoint();
    a.allocBytes(1500, 8);  // a chunk of its own, kept as the spare
    a.rewind(m);
    ASSERT_GT(upstream.outstanding_bytes, 1500u);
    // 2000 bytes fit under the limit only without the spare, which is too small to serve them.
    void* const p = a.tryAllocBytes(2000, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(inArena(p, 2000));
    EXPECT_LE(upstream.outstanding_bytes, 3000u);
}

// The boundary between a new current chunk and a chunk of its own: a request that needs
// exactly the next chunk's size becomes current (the small ones after it need a new chunk);
// one that needs a step more gets a chunk of its own (the small ones stay where they were).
TEST_P(Arena, ARequestOfExactlyTheNextChunkBecomesCurrent) {
    struct Case {
        std::size_t extra;  // bytes beyond what fills the next chunk exactly
        bool current;
    };
    for (const Case c : {Case{0, true}, Case{16, false}}) {
        counting_resource own;
        arena_options o;
        o.initial_chunk = 256;
        o.max_chunk = 4096;
        o.upstream = &own;
        o.red_zone = 0;
        arena a(o);
        auto* first = static_cast<unsigned char*>(a.allocBytes(8, 8));  // the 256-byte chunk; next is 512
        a.allocBytes(512 - 16 + c.extra, 16);
        auto* after = static_cast<unsigned char*>(a.allocBytes(8, 8));
        EXPECT_EQ(after == first + 8, !c.current) << c.extra;
        EXPECT_EQ(own.outstanding_bytes, c.current ? 256u + 512u + 1024u : 256u + 512u + 16u) << c.extra;
    }
}

TEST_P(Arena, StatsReportEveryFigure) {
    arena a(options());
    a.allocBytes(104, 8);
    const arena::mark m = a.checkpoint();  // 16 more: 120 bytes of the first region
    a.allocBytes(240, 8);                  // the heap's first chunk has 120 left: a new chunk
    a.allocBytes(240, 8);                  // the buffer has 152 left: a new chunk
    const bump_arenas::arena_stats full = a.stats();
    EXPECT_EQ(full.bytes_allocated, a.bytes_allocated());
    EXPECT_EQ(full.bytes_reserved, a.bytes_reserved());
    EXPECT_EQ(full.chunk_count, a.chunk_count());
    EXPECT_EQ(full.peak_bytes_allocated, full.bytes_allocated);
    EXPECT_EQ(full.padding_bytes, 0u);
    const std::size_t firstRegion = GetParam() == First::Buffer ? sizeof buffer : 256 - 16;
    EXPECT_EQ(full.tail_bytes, firstRegion - 120 - (GetParam() == First::Buffer ? 240 : 0));
    a.rewind(m);
    EXPECT_EQ(a.stats().tail_bytes, 0u);
    a.reset();
    EXPECT_EQ(a.stats().peak_bytes_allocated, full.bytes_allocated) << "the peak outlives rewinds and resets";

    // The peak follows the cursor back: a block given back or shrunk still counted.
    arena_options o = options();
    o.initial_chunk = 8192;
    arena b(o);
    b.give_back(b.allocBytes(1000, 8), 1000);
    void* const p = b.allocBytes(500, 8);
    b.resize(p, 500, 100);
    EXPECT_EQ(b.stats().peak_bytes_allocated, 1000u);
    b.resize(p, 100, 1500);
    b.resize(p, 1500, 8);
    EXPECT_EQ(b.stats().peak_bytes_allocated, 1500u);

    // An over-aligned block that opens a chunk: the gap before it is padding.
    arena c(options());
    if (GetParam() == First::Buffer) {
        c.allocBytes(sizeof buffer, 1);
    }
    auto* wide = static_cast<unsigned char*>(c.allocBytes(8, 256));
    const std::uintptr_t chunkStart = upstream.start_of(wide);
    ASSERT_NE(chunkStart, 0u);
    EXPECT_EQ(c.stats().padding_bytes, address(wide) - (chunkStart + 16));

    std::ostringstream line;
    line << full;
    EXPECT_EQ(line.str(), "bytes_allocated=" + std::to_string(full.bytes_allocated) +
                              " bytes_reserved=" + std::to_string(full.bytes_reserved) +
                              " peak_bytes_allocated=" + std::to_string(full.peak_bytes_allocated) +
                              " padding_bytes=0 tail_bytes=" + std::to_string(full.tail_bytes) +
                              " chunk_count=" + std::to_string(full.chunk_count));
}

#if defined(BUMP_ARENA_ASAN)
bool poisoned(const void* p) {
    return __asan_address_is_poisoned(p) != 0;
}

// Each block is followed by the rest of its last 8 bytes and the red zone, all poisoned, so
// that one byte past it is reported even when the next block follows; the zone is padding.
TEST(ArenaRedZones, EachBlockIsFollowedByAPoisonedZone) {
    struct Case {
        std::size_t option, kept;
    };
    for (const Case c : {Case{0, 0}, Case{1, 8}, Case{16, 16}, Case{20, 24}}) {
        arena_options o;
        o.red_zone = c.option;
        arena a(o);
        std::size_t asked = 0;
        for (const std::size_t size : {1, 8, 13, 0, 24}) {
            auto* p = static_cast<unsigned char*>(a.allocBytes(size, 1));
            auto* next = static_cast<unsigned char*>(a.allocBytes(1, 1));
            asked += size + 1;
            const std::uintptr_t end = address(p) + size;
            const std::uintptr_t zone = c.kept == 0 ? 0 : (end + 7) / 8 * 8 - end + c.kept;
            EXPECT_EQ(address(next), end + zone) << c.option << ", block of " << size;
            for (std::uintptr_t at = end; at < address(next); ++at) {
                EXPECT_TRUE(poisoned(reinterpret_cast<void*>(at))) << c.option << ", block of " << size;
            }
            EXPECT_TRUE(size == 0 || !poisoned(p + size - 1));
        }
        EXPECT_EQ(a.stats().padding_bytes, a.bytes_allocated() - asked) << c.option;
    }
    // Against the limit too: with the zone, 232 bytes need more than a 256-byte chunk.
    for (const std::size_t redZone : {std::size_t{0}, std::size_t{16}}) {
        arena_options o;
        o.initial_chunk = 256;
        o.byte_limit = 256;
        o.red_zone = redZone;
        arena a(o);
        EXPECT_EQ(a.tryAllocBytes(232, 16) != nullptr, redZone == 0);
    }
}

TEST(ArenaRedZones, ResizeAndGiveBackPoisonExactly) {
    for (const std::size_t redZone : {std::size_t{0}, std::size_t{16}}) {
        arena_options o;
        o.red_zone = redZone;
        arena a(o);
        auto* p = static_cast<unsigned char*>(a.allocBytes(10, 16));
        ASSERT_EQ(a.resize(p, 10, 30), p);
        EXPECT_FALSE(poisoned(p + 29));
        EXPECT_TRUE(poisoned(p + 30));
        ASSERT_EQ(a.resize(p, 30, 5), p);
        EXPECT_FALSE(poisoned(p + 4));
        EXPECT_TRUE(poisoned(p + 5));
        EXPECT_TRUE(poisoned(p + 29));
        a.give_back(p, 5);
        EXPECT_TRUE(poisoned(p));
        EXPECT_EQ(a.stats().padding_bytes, 0u) << "the block's zone went with it";
        EXPECT_EQ(a.allocBytes(8, 16), p);
    }
}

// The caller's buffer goes back to the caller addressable, however the arena ends.
TEST(ArenaPoisoning, TheCallersBufferIsAddressableOnceTheArenaEnds) {
    alignas(16) unsigned char buffer[256];
    const auto addressable = [&buffer] { return __asan_region_is_poisoned(buffer, sizeof buffer) == nullptr; };
    {
        arena a(buffer, sizeof buffer);
        a.allocBytes(8, 8);
        EXPECT_FALSE(addressable());
    }
    EXPECT_TRUE(addressable()) << "destroyed";
    {
        arena a(buffer, sizeof buffer);
        a = arena();
        EXPECT_TRUE(addressable()) << "assigned over";
    }
    {
        arena a(buffer, sizeof buffer);
        arena b(std::move(a));
        b.allocBytes(8, 8);
    }
    EXPECT_TRUE(addressable()) << "moved, then destroyed";
}
#endif

}  // namespace
