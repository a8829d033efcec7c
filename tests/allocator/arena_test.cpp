// bump_arenas::arena over both kinds of first memory: chunks from a counting heap resource
// only, and a caller's buffer first with the same resource behind it.
#include "allocator/arena.h"
#include "allocator/arena_scope.h"
#include "tests/allocator/counting_resource.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using bump_arenas::arena;
using bump_arenas::arena_options;
using bump_arenas::arena_scope;

constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();

std::uintptr_t address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// Appends its id to a log when destroyed, so that order and count can be checked.
struct Tracked {
    Tracked(std::vector<int>& log, int id) : log(&log), id(id) {}
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    ~Tracked() { log->push_back(id); }
    std::vector<int>* log;
    int id;
};

struct Throws {
    explicit Throws(int) { throw std::runtime_error("constructor"); }
};

// The arena's three figures, compared as one.
struct Figures {
    std::size_t allocated, reserved, chunks;
    bool operator==(const Figures& o) const {
        return allocated == o.allocated && reserved == o.reserved && chunks == o.chunks;
    }
};
Figures figures(const arena& a) {
    return Figures{a.bytes_allocated(), a.bytes_reserved(), a.chunk_count()};
}
void PrintTo(const Figures& f, std::ostream* out) {
    *out << "{allocated " << f.allocated << ", reserved " << f.reserved << ", chunks " << f.chunks << "}";
}

enum class First { Heap, Buffer };

class Arena : public ::testing::TestWithParam<First> {
protected:
    arena_options options() {
        arena_options o;
        o.initial_chunk = 256;
        o.max_chunk = 2048;
        o.upstream = &upstream;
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
    const Figures before = figures(a);
    struct Request {
        std::size_t size, alignment;
    };
    const Request refused[] = {{8, 0},
                               {8, 3},
                               {8, 48},
                               {kMax, 1},
                               {kMax - 15, 16},
                               {1, kMax / 2 + 1},
                               {std::size_t{1} << 62, 1},
                               {5000, 8},
                               {8, std::size_t{1} << 40}};
    for (const Request& r : refused) {
        EXPECT_THROW(a.allocBytes(r.size, r.alignment), std::bad_alloc) << r.size << " at " << r.alignment;
        EXPECT_EQ(a.tryAllocBytes(r.size, r.alignment), nullptr);
        EXPECT_EQ(figures(a), before);
    }
    EXPECT_THROW(a.allocAligned<double>(kMax / 4), std::bad_alloc);
    EXPECT_EQ(figures(a), before);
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
    const arena::mark stale = a.checkpoint();
    a.rewind(first);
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
}

TEST(ArenaCallerBuffer, PastTheBufferWithNoUpstreamIsRefused) {
    alignas(16) unsigned char buffer[256];
    arena a(buffer, sizeof buffer, std::pmr::null_memory_resource());
    EXPECT_EQ(a.allocBytes(200, 8), buffer);
    EXPECT_THROW(a.allocBytes(100, 8), std::bad_alloc);
    EXPECT_EQ(a.tryAllocBytes(100, 8), nullptr);
    EXPECT_NE(a.tryAllocBytes(56, 8), nullptr);
    EXPECT_EQ(figures(a), (Figures{256, 256, 1}));
    a.release();
    EXPECT_EQ(a.allocBytes(8, 8), buffer);
}

}  // namespace
