// bump_arenas::concurrent_arena: the growing arena's contract from each thread, the figures
// of all threads together, and the thread-local cache against every way it could go stale.
#include "allocator/concurrent_arena.h"
#include "allocator/arena.h"
#include "allocator/arena_allocator.h"
#include "allocator/arena_resource.h"
#include "tests/allocator/arena_test_support.h"
#include "tests/allocator/shared_counting_resource.h"
#include "tests/allocator/thread_helpers.h"

#include <gtest/gtest.h>

#if defined(BUMP_ARENA_ASAN)
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory_resource>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bump_arenas::arena;
using bump_arenas::arena_options;
using bump_arenas::concurrent_arena;

using arena_tests::address;
using arena_tests::Figures;
using arena_tests::figures;
using arena_tests::kMax;
using arena_tests::Throws;
using arena_tests::Tracked;

class ConcurrentArena : public ::testing::Test {
protected:
    arena_options options(bool withBuffer = false) {
        arena_options o;
        o.initial_chunk = 256;
        o.max_chunk = 2048;
        o.upstream = &upstream;
        o.red_zone = 0;  // exact figures: no red zones in builds that poison
        if (withBuffer) {
            o.buffer = buffer;
            o.buffer_size = sizeof buffer;
        }
        return o;
    }
    void TearDown() override { EXPECT_FALSE(upstream.unknown_block_returned()); }
    bool inBuffer(const void* p) const {
        return address(p) >= address(buffer) && address(p) < address(buffer + sizeof buffer);
    }

    shared_counting_resource upstream;
    alignas(64) unsigned char buffer[512];
};

// From one thread the arena is the growing arena: the same figures after every step, padding,
// destructor records, big requests, reset and release included.
TEST_F(ConcurrentArena, FromOneThreadItsFiguresAreTheGrowingArenas) {
    for (const bool withBuffer : {false, true}) {
        shared_counting_resource other;
        alignas(64) unsigned char otherBuffer[sizeof buffer];
        // Red zones as they come: the same in both.
        arena_options o = options(withBuffer);
        o.red_zone = arena_options{}.red_zone;
        o.upstream = &other;
        o.buffer = withBuffer ? otherBuffer : nullptr;
        arena model(o);
        arena_options mine = options(withBuffer);
        mine.red_zone = o.red_zone;
        concurrent_arena a(mine);
        std::vector<int> modelLog, log;
        struct Step {
            std::size_t size, alignment;
        };
        // Alignments up to a chunk's own, so that padding does not depend on where chunks lie.
        const Step steps[] = {{1, 1}, {8, 8}, {3, 2}, {100, 16}, {0, 4}, {3000, 16}, {24, 16}, {700, 8}};
        for (int round = 0; round < 30; ++round) {
            for (const Step& s : steps) {
                model.allocBytes(s.size, s.alignment);
                void* const p = a.allocBytes(s.size, s.alignment);
                ASSERT_EQ(address(p) % s.alignment, 0u);
                ASSERT_EQ(figures(a), figures(model)) << "round " << round << ", " << s.size << " at " << s.alignment;
            }
            model.create<Tracked>(modelLog, round);
            a.create<Tracked>(log, round);
            model.allocAligned<double>(3);
            a.allocAligned<double>(3);
            ASSERT_EQ(figures(a), figures(model));
            if (round == 10) {
                model.reset();
                a.reset();
                ASSERT_EQ(figures(a), figures(model));
            }
        }
        EXPECT_EQ(a.bytes_reserved(), upstream.outstanding_bytes() + (withBuffer ? sizeof buffer : 0));
        model.release();
        a.release();
        EXPECT_EQ(figures(a), figures(model));
        EXPECT_EQ(log, modelLog);
        EXPECT_EQ(upstream.outstanding_blocks(), 0u);
    }
}

TEST_F(ConcurrentArena, RefusalsThrowAndChangeNothing) {
    EXPECT_THROW(concurrent_arena(arena_options{0, 0, kMax, nullptr, nullptr, 0}), std::invalid_argument);
    EXPECT_THROW(concurrent_arena(arena_options{256, 256, kMax, &upstream, nullptr, 8}), std::invalid_argument);

    arena_options o = options();
    o.byte_limit = 4096;
    concurrent_arena a(o);
    a.allocBytes(40, 8);
    arena_tests::ExpectRefusalsChangeNothing(a);
    const Figures before = figures(a);
    EXPECT_THROW(a.create<Throws>(1), std::runtime_error);
    EXPECT_EQ(figures(a), before);
    upstream.refuse(true);
    EXPECT_THROW(a.allocBytes(3000, 8), std::bad_alloc);
    EXPECT_EQ(figures(a), before);
    // Another thread needs a record of its own from upstream, which refuses.
    on_threads(1, [&](std::size_t) { EXPECT_EQ(a.tryAllocBytes(8, 8), nullptr); });
    EXPECT_EQ(figures(a), before);
}

// Many threads at once: blocks aligned and apart, and the figures exact once they are quiet.
TEST_F(ConcurrentArena, ThreadsShareOneArena) {
    concurrent_arena a(options(true));
    constexpr std::size_t kThreads = 6;
    std::vector<std::vector<std::pair<unsigned char*, std::size_t>>> blocks(kThreads);
    std::vector<std::size_t> asked(kThreads, 0);
    barrier started(kThreads);
    on_threads(kThreads, [&](std::size_t t) {
        a.allocBytes(0, 1);
        started.arrive_and_wait();  // so that each thread has a part of its own
        for (std::size_t i = 0; i < 3000; ++i) {
            const std::size_t size = i % 97 == 0 ? 3000 : 1 + (i * 7 + t) % 40;
            auto* const p =
                static_cast<unsigned char*>(i % 2 == 0 ? a.allocBytes(size, 1) : a.allocAligned<char>(size));
            std::memset(p, static_cast<int>(t * 31 + i), size);
            blocks[t].emplace_back(p, size);
            asked[t] += size;
        }
    });
    std::size_t total = 0;
    for (std::size_t t = 0; t < kThreads; ++t) {
        total += asked[t];
        for (std::size_t i = 0; i < blocks[t].size(); ++i) {
            const auto& [p, size] = blocks[t][i];
            ASSERT_TRUE(inBuffer(p) || upstream.holds(p, size));
            for (std::size_t j = 0; j < size; ++j) {
                ASSERT_EQ(p[j], static_cast<unsigned char>(t * 31 + i)) << "thread " << t << ", block " << i;
            }
        }
    }
    EXPECT_EQ(a.bytes_allocated(), total) << "byte alignment: no padding";
    EXPECT_EQ(a.bytes_reserved(), upstream.outstanding_bytes() + sizeof buffer);
    // Every upstream block is a chunk but the records of the threads beyond the first.
    EXPECT_EQ(a.chunk_count(), upstream.outstanding_blocks() - (kThreads - 1) + 1);
    const std::size_t held = upstream.outstanding_bytes();
    a.reset();
    EXPECT_EQ(a.bytes_allocated(), 0u);
    EXPECT_LE(upstream.outstanding_bytes(), held);
    // After a reset each thread's part keeps one chunk: a second pass takes nothing new.
    const std::size_t taken = upstream.allocations();
    on_threads(kThreads, [&](std::size_t) {
        for (int i = 0; i < 10; ++i) {
            void* const p = a.allocBytes(16, 16);
            EXPECT_TRUE(inBuffer(p) || upstream.holds(p, 16));
        }
    });
    EXPECT_EQ(upstream.allocations(), taken);
    a.release();
    EXPECT_EQ(upstream.outstanding_blocks(), 0u);
    EXPECT_EQ(figures(a), (Figures{0, sizeof buffer, 1}));
}

TEST_F(ConcurrentArena, DestructorsRunOncePerObjectNewestFirstWithinEachThread) {
    constexpr std::size_t kThreads = 4;
    std::vector<std::vector<int>> logs(kThreads);
    {
        concurrent_arena a(options());
        for (int pass = 0; pass < 2; ++pass) {
            on_threads(kThreads, [&](std::size_t t) {
                for (int i = 0; i < 200; ++i) {
                    a.create<Tracked>(logs[t], i);
                    a.create<std::string>(40, 'x');  // another type between: a record each
                    if (i % 50 == 0) {
                        EXPECT_THROW(a.create<Throws>(i), std::runtime_error);
                    }
                }
            });
            if (pass == 0) {
                a.reset();
            }
        }
    }
    for (std::size_t t = 0; t < kThreads; ++t) {
        std::vector<int> once(200);
        for (int i = 0; i < 200; ++i) {
            once[static_cast<std::size_t>(i)] = 199 - i;
        }
        std::vector<int> both = once;
        both.insert(both.end(), once.begin(), once.end());
        EXPECT_EQ(logs[t], both) << "thread " << t;
    }
    EXPECT_EQ(upstream.outstanding_blocks(), 0u);
}

// The limit holds for all threads together, and a full arena refuses without change.
TEST_F(ConcurrentArena, TheLimitBoundsAllThreads) {
    arena_options o = options();
    o.byte_limit = 8192;
    concurrent_arena a(o);
    std::vector<std::size_t> served(4, 0);
    on_threads(4, [&](std::size_t t) {
        while (a.tryAllocBytes(48, 16) != nullptr) {
            served[t] += 48;
        }
    });
    EXPECT_LE(upstream.outstanding_bytes(), 8192u);
    EXPECT_GT(upstream.outstanding_bytes(), 8192u - 256u) << "the last chunks shrink to fit";
    const Figures full = figures(a);
    EXPECT_EQ(a.tryAllocBytes(48, 16), nullptr);
    EXPECT_THROW(a.allocBytes(48, 16), std::bad_alloc);
    EXPECT_EQ(figures(a), full);
    a.reset();
    EXPECT_NE(a.tryAllocBytes(48, 16), nullptr);
}

// The caller's buffer is the first chunk of the first thread to allocate; with an upstream
// that never gives, only that thread is served.
TEST_F(ConcurrentArena, TheBufferServesTheFirstThread) {
    arena_options o = options(true);
    o.upstream = std::pmr::null_memory_resource();
    concurrent_arena a(o);
    {
        worker first;
        first.run([&] { EXPECT_TRUE(inBuffer(a.allocBytes(100, 8))); });
        EXPECT_EQ(a.tryAllocBytes(8, 8), nullptr) << "a second thread needs a record from upstream";
        EXPECT_THROW(a.create<int>(1), std::bad_alloc);
    }
    on_threads(1, [&](std::size_t) {
        EXPECT_TRUE(inBuffer(a.allocBytes(100, 8))) << "a new thread takes the ended one's place";
    });
    EXPECT_EQ(a.bytes_allocated(), 204u) << "padding included";
    a.release();
    EXPECT_TRUE(inBuffer(a.allocBytes(8, 8))) << "after release the next thread gets the buffer";
}

// A thread that ends leaves its chunks to the arena; the next new thread goes on in them.
TEST_F(ConcurrentArena, EndedThreadsLeaveTheirChunks) {
    concurrent_arena a(options());
    a.allocBytes(8, 8);  // this thread takes the first place
    for (int i = 0; i < 8; ++i) {
        std::thread([&] { a.allocBytes(10, 1); }).join();
    }
    EXPECT_EQ(a.bytes_allocated(), 88u);
    EXPECT_EQ(a.chunk_count(), 2u) << "one place and one chunk were enough for the eight threads";
    worker late;
    late.run([&] { a.allocBytes(10, 1); });
}

// The cache must never be fooled: whatever became of the arena a thread used last, its next
// request is served by the arena it names, from that arena's memory.
TEST_F(ConcurrentArena, TheCacheFollowsTheArenaNotTheAddress) {
    shared_counting_resource second;
    worker w;
    alignas(concurrent_arena) unsigned char storage[sizeof(concurrent_arena)];
    auto* a = ::new (storage) concurrent_arena(options());
    a->allocBytes(8, 8);  // this thread takes the first place; the worker gets a record
    w.run([&] { a->allocBytes(64, 8); });

    // Destroyed while the worker still names it, and a new arena made at the same address.
    a->~concurrent_arena();
    EXPECT_EQ(upstream.outstanding_blocks(), 0u);
    arena_options o = options();
    o.upstream = &second;
    a = ::new (storage) concurrent_arena(o);
    w.run([&] {
        void* const p = a->allocBytes(64, 8);
        EXPECT_TRUE(second.holds(p, 64));
    });
    EXPECT_EQ(a->bytes_allocated(), 64u);
    EXPECT_EQ(upstream.outstanding_blocks(), 0u);

    // Reset and release: the next request lies in memory the arena still holds.
    for (const bool release : {false, true}) {
        release ? a->release() : a->reset();
        w.run([&] { EXPECT_TRUE(second.holds(a->allocBytes(64, 8), 64)); });
        EXPECT_EQ(a->bytes_allocated(), 64u);
    }

    // Moved: the moved-from arena serves the worker afresh, the new one goes on with its part.
    concurrent_arena moved(std::move(*a));
    EXPECT_EQ(figures(*a), (Figures{0, 0, 0}));
    w.run([&] {
        a->allocBytes(16, 8);
        moved.allocBytes(32, 8);
    });
    EXPECT_EQ(a->bytes_allocated(), 16u);
    EXPECT_EQ(moved.bytes_allocated(), 96u);
    concurrent_arena assigned(options());
    w.run([&] { assigned.allocBytes(8, 8); });
    assigned = std::move(moved);
    w.run([&] { assigned.allocBytes(8, 8); });
    EXPECT_EQ(assigned.bytes_allocated(), 104u);
    EXPECT_EQ(moved.bytes_allocated(), 0u);

    // Alternating between arenas: each block comes from the arena asked.
    concurrent_arena b(options());
    w.run([&] {
        for (int i = 0; i < 200; ++i) {
            EXPECT_TRUE(second.holds(a->allocBytes(24, 8), 24));
            EXPECT_TRUE(upstream.holds(b.allocBytes(24, 8), 24));
        }
    });
    EXPECT_EQ(b.bytes_allocated(), 200u * 24u);
    a->~concurrent_arena();
    // The worker ends after the arena it used last: its exit must not touch it.
}

TEST_F(ConcurrentArena, ContainersInSeveralThreadsShareIt) {
    concurrent_arena a(options());
    bump_arenas::arena_resource<concurrent_arena> resource(a);
    using Alloc = bump_arenas::arena_allocator<std::pair<const int, int>, concurrent_arena>;
    on_threads(4, [&](std::size_t t) {
        std::map<int, int, std::less<int>, Alloc> m{Alloc(a)};
        std::pmr::vector<std::pmr::string> v(&resource);
        for (int i = 0; i < 500; ++i) {
            m[i] = i * static_cast<int>(t);
            v.emplace_back(std::string(30, static_cast<char>('a' + t)));
        }
        for (int i = 0; i < 500; ++i) {
            EXPECT_EQ(m[i], i * static_cast<int>(t));
            EXPECT_EQ(std::string(v[static_cast<std::size_t>(i)]), std::string(30, static_cast<char>('a' + t)));
            EXPECT_TRUE(upstream.holds(v[static_cast<std::size_t>(i)].data(), 30));
        }
    });
}

#if defined(BUMP_ARENA_ASAN)
// Each thread's blocks are addressable and nothing past them is, until a reset or release
// poisons them again, the caller's buffer included.
TEST_F(ConcurrentArena, PoisoningIsTheGrowingArenas) {
    concurrent_arena a(options(true));
    std::vector<unsigned char*> blocks(3);
    barrier together(3);
    on_threads(3, [&](std::size_t t) {
        blocks[t] = static_cast<unsigned char*>(a.allocBytes(40, 8));
        EXPECT_EQ(__asan_region_is_poisoned(blocks[t], 40), nullptr);
        EXPECT_TRUE(__asan_address_is_poisoned(blocks[t] + 40));
        together.arrive_and_wait();  // all alive at once: three parts, one with the buffer
    });
    EXPECT_EQ(std::count_if(blocks.begin(), blocks.end(), [&](unsigned char* p) { return inBuffer(p); }), 1);
    for (const bool release : {false, true}) {
        release ? a.release() : a.reset();
        for (unsigned char* p : blocks) {
            EXPECT_TRUE(__asan_address_is_poisoned(p)) << (release ? "release" : "reset");
        }
        on_threads(3, [&](std::size_t t) { blocks[t] = static_cast<unsigned char*>(a.allocBytes(40, 8)); });
    }
    a.release();
    EXPECT_EQ(__asan_region_is_poisoned(buffer, sizeof buffer), buffer) << "still the arena's";
}
#endif

}  // namespace
