// bump_arenas::concurrent_arena under load: 16 threads at once, threads that come and go, and an
// arena replaced under threads that keep their caches. Each block is checked for alignment and
// for the pattern its thread wrote (an overlap with any other block would break one), and each
// object made by create is destroyed exactly once.
#include "allocator/concurrent_arena.h"
#include "tests/allocator/shared_counting_resource.h"
#include "tests/allocator/thread_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

using bump_arenas::arena_options;
using bump_arenas::concurrent_arena;

std::atomic<std::size_t> destroyed{0};
std::atomic<std::size_t> misdestroyed{0};

// Knows whether it is alive, so that a second destruction (or one of something never built)
// is seen.
struct Object {
    static constexpr std::uint64_t alive = 0x0b1ec7a11e;
    static constexpr std::uint64_t dead = 0xdeadbeef;
    Object(std::uint32_t t, std::uint32_t i) : thread(t), index(i) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object() {
        if (state != alive) {
            misdestroyed.fetch_add(1, std::memory_order_relaxed);
        }
        state = dead;
        destroyed.fetch_add(1, std::memory_order_relaxed);
    }
    std::uint64_t state = alive;
    std::uint32_t thread, index;
};

std::uint64_t next(std::uint64_t& x) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

unsigned char pattern(std::size_t thread, std::size_t index, std::size_t byte) {
    return static_cast<unsigned char>(thread * 131 + index * 7 + byte);
}

// What one thread made: blocks it filled and objects it created.
struct Made {
    struct Block {
        unsigned char* p;
        std::uint32_t size, alignment;
    };
    std::vector<Block> blocks;
    std::vector<Object*> objects;
};

// `count` mixed requests on `a`: raw blocks of 1..32 bytes at alignments 1..64, arrays of
// words, and objects with a destructor.
void run(concurrent_arena& a, std::size_t thread, std::size_t count, Made& made) {
    std::uint64_t x = 0x9e3779b97f4a7c15ull ^ (thread + 1) * 0x100000001b3ull;
    made.blocks.reserve(made.blocks.size() + count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t r = next(x);
        const std::uint32_t kind = r % 8;
        if (kind == 0) {
            made.objects.push_back(a.create<Object>(static_cast<std::uint32_t>(thread), static_cast<std::uint32_t>(i)));
            continue;
        }
        std::uint32_t size, alignment;
        unsigned char* p;
        if (kind == 1) {
            size = static_cast<std::uint32_t>(8 * (1 + (r >> 8) % 4));
            alignment = 8;
            p = reinterpret_cast<unsigned char*>(a.allocAligned<std::uint64_t>(size / 8));
        } else {
            size = static_cast<std::uint32_t>(1 + (r >> 8) % 32);
            alignment = 1u << ((r >> 16) % 7);
            p = static_cast<unsigned char*>(a.allocBytes(size, alignment));
        }
        for (std::uint32_t j = 0; j < size; ++j) {
            p[j] = pattern(thread, made.blocks.size(), j);
        }
        made.blocks.push_back(Made::Block{p, size, alignment});
    }
}

// Failures counted rather than asserted per block, so that a fault reports once.
std::size_t faults(const std::vector<Made>& all) {
    std::size_t bad = 0;
    for (std::size_t t = 0; t < all.size(); ++t) {
        for (std::size_t i = 0; i < all[t].blocks.size(); ++i) {
            const Made::Block& b = all[t].blocks[i];
            bad += reinterpret_cast<std::uintptr_t>(b.p) % b.alignment != 0;
            for (std::uint32_t j = 0; j < b.size; ++j) {
                bad += b.p[j] != pattern(t, i, j);
            }
        }
        for (const Object* o : all[t].objects) {
            bad += o->state != Object::alive || o->thread != t;
        }
    }
    return bad;
}

std::size_t objects(const std::vector<Made>& all) {
    std::size_t n = 0;
    for (const Made& m : all) {
        n += m.objects.size();
    }
    return n;
}

arena_options options(std::pmr::memory_resource* upstream) {
    arena_options o;
    o.initial_chunk = 1024;
    o.max_chunk = 64 * 1024;
    o.upstream = upstream;
    return o;
}

TEST(ConcurrentArenaStress, SixteenThreadsAtOnce) {
    shared_counting_resource upstream;
    concurrent_arena a(options(&upstream));
    constexpr std::size_t kThreads = 16;
    constexpr std::size_t kRequests = 200000;
    std::vector<Made> made(kThreads);
    barrier start(kThreads);
    destroyed = 0;
    misdestroyed = 0;
    for (int pass = 0; pass < 2; ++pass) {
        on_threads(kThreads, [&](std::size_t t) {
            start.arrive_and_wait();
            run(a, t, pass == 0 ? kRequests : kRequests / 10, made[t]);
        });
        EXPECT_EQ(faults(made), 0u) << "pass " << pass;
        EXPECT_EQ(a.bytes_reserved(), upstream.outstanding_bytes());
        const std::size_t made_objects = objects(made);
        a.reset();
        EXPECT_EQ(destroyed.load(), made_objects);
        EXPECT_EQ(misdestroyed.load(), 0u);
        EXPECT_EQ(a.bytes_allocated(), 0u);
        destroyed = 0;
        made.assign(kThreads, Made{});
    }
}

// Threads end mid-run while others start: each new thread goes on where an ended one left off.
TEST(ConcurrentArenaStress, ThreadsComeAndGo) {
    shared_counting_resource upstream;
    std::vector<Made> made(48);
    destroyed = 0;
    misdestroyed = 0;
    {
        concurrent_arena a(options(&upstream));
        std::atomic<std::size_t> halfway{0};
        std::vector<std::thread> threads;
        for (std::size_t batch = 0; batch < 3; ++batch) {
            // The next batch starts once half of this one is past its first requests.
            const std::size_t target = batch * 16 + 8;
            for (std::size_t i = 0; i < 16; ++i) {
                const std::size_t t = batch * 16 + i;
                threads.emplace_back([&, t] {
                    run(a, t, 500, made[t]);
                    halfway.fetch_add(1);
                    run(a, t, 500 + (t * 7919) % 20000, made[t]);  // ends at its own time
                });
            }
            while (halfway.load() < target) {
                std::this_thread::yield();
            }
        }
        for (std::thread& t : threads) {
            t.join();
        }
        EXPECT_EQ(faults(made), 0u);
        EXPECT_EQ(a.bytes_reserved(), upstream.outstanding_bytes());
    }
    EXPECT_EQ(destroyed.load(), objects(made));
    EXPECT_EQ(misdestroyed.load(), 0u);
    EXPECT_EQ(upstream.outstanding_blocks(), 0u) << "the ended threads' chunks went back with the arena";
    EXPECT_FALSE(upstream.unknown_block_returned());
}

// Threads end while the arena they used goes away: each exit races the arena's destructor for
// the thread's place, and must leave it alone once the destructor has it.
TEST(ConcurrentArenaStress, ThreadsEndWhileTheArenaGoes) {
    shared_counting_resource upstream;
    for (int round = 0; round < 30; ++round) {
        auto a = std::make_unique<concurrent_arena>(options(&upstream));
        std::mutex lock;
        std::condition_variable wake;
        std::size_t done = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                a->allocBytes(64, 8);
                a->create<Object>(0u, 0u);
                const std::lock_guard<std::mutex> hold(lock);
                ++done;
                wake.notify_one();
            });  // and ends at once
        }
        {
            std::unique_lock<std::mutex> hold(lock);
            wake.wait(hold, [&] { return done == threads.size(); });
        }
        a.reset();
        for (std::thread& t : threads) {
            t.join();
        }
        EXPECT_EQ(upstream.outstanding_blocks(), 0u) << "round " << round;
    }
}

// Between rounds the arena is destroyed and another made at the same address (or it is reset,
// released or moved away); the threads keep their caches and must be served by the arena there
// now, from its own upstream.
TEST(ConcurrentArenaStress, AnArenaReplacedUnderCachingThreads) {
    constexpr std::size_t kThreads = 8;
    constexpr int kRounds = 40;
    shared_counting_resource upstreams[2];
    alignas(concurrent_arena) unsigned char storage[sizeof(concurrent_arena)];
    auto* a = ::new (storage) concurrent_arena(options(&upstreams[0]));
    int current = 0;
    barrier step(kThreads + 1);
    std::atomic<std::size_t> misplaced{0};
    std::vector<Made> made(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                step.arrive_and_wait();  // the arena for this round is in place
                // An empty request first: all threads at once on caches the main thread left
                // invalid.
                misplaced += a->allocBytes(0, 8) == nullptr;
                made[t] = Made{};
                run(*a, t, 300, made[t]);
                for (const Made::Block& b : made[t].blocks) {
                    misplaced += !upstreams[current].holds(b.p, b.size);
                }
                step.arrive_and_wait();  // quiet: the main thread may replace the arena
            }
        });
    }
    destroyed = 0;
    misdestroyed = 0;
    std::size_t expected = 0;
    for (int round = 0; round < kRounds; ++round) {
        step.arrive_and_wait();
        step.arrive_and_wait();
        EXPECT_EQ(faults(made), 0u) << "round " << round;
        expected += objects(made);
        switch (round % 4) {
            case 0:
            case 1: {
                // Destroyed, and a new arena at the same address over the other upstream.
                a->~concurrent_arena();
                EXPECT_EQ(upstreams[current].outstanding_blocks(), 0u);
                current = 1 - current;
                a = ::new (storage) concurrent_arena(options(&upstreams[current]));
                break;
            }
            case 2:
                a->reset();
                break;
            default: {
                // Moved away and destroyed there; the moved-from arena serves the next round.
                concurrent_arena away(std::move(*a));
                break;
            }
        }
        EXPECT_EQ(destroyed.load(), expected) << "round " << round;
    }
    for (std::thread& t : threads) {
        t.join();
    }
    a->~concurrent_arena();
    EXPECT_EQ(misplaced.load(), 0u);
    EXPECT_EQ(misdestroyed.load(), 0u);
    EXPECT_EQ(upstreams[0].outstanding_blocks() + upstreams[1].outstanding_blocks(), 0u);
}

}  // namespace
