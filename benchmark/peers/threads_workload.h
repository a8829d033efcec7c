#pragma once

// The threads workload: each of T threads makes N mixed small blocks (workload (a)), then a tree
// of N nodes with a std::string in each (workload (b)), all from one shared allocator, which is
// reset between passes. A pass is timed on the wall clock; its allocations are T * 2N.
#include "benchmark/peers/peers_cases.h"
#include "benchmark/peers/tree_nodes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace peers {

// T threads kept from pass to pass: the caller is the first of them, so that one thread is
// just a call.
class Team {
public:
    explicit Team(std::size_t count) {
        for (std::size_t i = 1; i < count; ++i) {
            helpers.emplace_back([this, i] { serve(i); });
        }
    }
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;
    ~Team() {
        {
            const std::lock_guard<std::mutex> hold(lock);
            stopping = true;
            ++generation;
        }
        start.notify_all();
        for (std::thread& t : helpers) {
            t.join();
        }
    }

    // work(i) on every thread i at once; returns when all have returned.
    void run(const std::function<void(std::size_t)>& work) {
        {
            const std::lock_guard<std::mutex> hold(lock);
            job = &work;
            pending = helpers.size();
            ++generation;
        }
        start.notify_all();
        work(0);
        std::unique_lock<std::mutex> hold(lock);
        done.wait(hold, [this] { return pending == 0; });
    }

private:
    void serve(std::size_t index) {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            start.wait(hold, [&] { return generation != seen; });
            seen = generation;
            if (stopping) {
                return;
            }
            const std::function<void(std::size_t)>* const work = job;
            hold.unlock();
            (*work)(index);
            hold.lock();
            if (--pending == 0) {
                done.notify_one();
            }
        }
    }

    std::mutex lock;
    std::condition_variable start;
    std::condition_variable done;
    const std::function<void(std::size_t)>* job = nullptr;
    std::size_t pending = 0;
    std::uint64_t generation = 0;
    bool stopping = false;
    std::vector<std::thread> helpers;
};

// One thread's share of a pass on `peer`: `peer.block(size)` N times, the tree through
// `peer.node(...)`, then `peer.endThread(blocks, newest)`, which drops what the peer does not
// drop at its reset. `blocks` has room for N pointers.
template <typename Peer>
void threadShare(Peer& peer, std::size_t thread, std::int64_t n, std::vector<void*>& blocks) {
    const std::int64_t offset = static_cast<std::int64_t>(thread) * 7919;
    for (std::int64_t i = 0; i < n; ++i) {
        void* const p = peer.block(blockSize(i + offset));
        benchmark::DoNotOptimize(p);
        blocks[static_cast<std::size_t>(i)] = p;
    }
    Node* const newest = build(
        n, [&](const std::string& name, Node* l, Node* r, Node* previous) { return peer.node(name, l, r, previous); });
    peer.endThread(blocks, newest);
}

inline double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The team sizes measured: 1, 2, 4, 8 and the machine's cores.
inline std::vector<std::size_t> teamSizes() {
    std::vector<std::size_t> sizes = {1, 2, 4, 8};
    const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    if (std::find(sizes.begin(), sizes.end(), cores) == sizes.end()) {
        sizes.push_back(cores);
    }
    return sizes;
}

// Registers "threads/<peer>/<T>/<N>" for every team size. `make()` gives a fresh peer for a
// benchmark; its reset() runs on the caller's thread between passes.
template <typename Make>
void registerThreads(const std::string& peer, Make make) {
    for (const std::size_t threads : teamSizes()) {
        const std::string name = "threads/" + peer + "/" + std::to_string(threads);
        benchmark::RegisterBenchmark(
            name.c_str(),
            [threads, make](benchmark::State& state) {
                const std::int64_t n = state.range(0);
                auto peerState = make();
                auto& p = *peerState;
                Team team(threads);
                std::vector<std::vector<void*>> blocks(threads, std::vector<void*>(static_cast<std::size_t>(n)));
                // Each thread's CPU time in its shares: contention shows there even when the
                // machine has no free cores.
                std::vector<double> cpu(threads, 0.0);
                const std::function<void(std::size_t)> share = [&](std::size_t t) {
                    const double begun = threadCpuSeconds();
                    threadShare(p, t, n, blocks[t]);
                    cpu[t] += threadCpuSeconds() - begun;
                };
                // Untimed: the first pass takes the memory later ones reuse.
                team.run(share);
                p.reset();
                std::fill(cpu.begin(), cpu.end(), 0.0);
                // The threads' part alone, without the reset that one thread makes: what a
                // pass could be at best.
                double inTeam = 0;
                for (auto _ : state) {
                    const auto begun = std::chrono::steady_clock::now();
                    team.run(share);
                    inTeam += std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
                    p.reset();
                }
                state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(threads) * 2 * n);
                state.counters["threads"] = static_cast<double>(threads);
                state.counters["team_seconds"] = benchmark::Counter(inTeam, benchmark::Counter::kAvgIterations);
                double cpuTotal = 0;
                for (const double c : cpu) {
                    cpuTotal += c;
                }
                state.counters["cpu_seconds"] = benchmark::Counter(cpuTotal, benchmark::Counter::kAvgIterations);
            })
            ->Arg(100000)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
}

// A peer that frees each block and node itself, from the thread that made it.
template <typename Malloc, typename Free>
struct FreeingPeer {
    Malloc allocate;
    Free release;
    void* block(std::size_t size) { return allocate(size); }
    Node* node(const std::string& name, Node* l, Node* r, Node* previous) {
        return new (allocate(sizeof(Node))) Node(name, l, r, previous);
    }
    void endThread(std::vector<void*>& blocks, Node* newest) {
        for (void* p : blocks) {
            release(p);
        }
        destroyAll(newest, [&](Node* node) { release(node); });
    }
    void reset() {}
};

template <typename Malloc, typename Free>
std::unique_ptr<FreeingPeer<Malloc, Free>> freeingPeer(Malloc allocate, Free release) {
    return std::make_unique<FreeingPeer<Malloc, Free>>(FreeingPeer<Malloc, Free>{allocate, release});
}

void RegisterThreadCases();  // every peer of bump_peers; tcmalloc has a program of its own

}  // namespace peers
