// Mixed small blocks on every allocator: N blocks then a reset (blocks), and requests of 100
// blocks each, every request ending where it started (request).
#include "allocator/arena.h"
#include "allocator/bAllocator.h"
#include "benchmark/downBump.h"
#include "benchmark/peers/peers_cases.h"

#include <benchmark/benchmark.h>
#include <google/protobuf/arena.h>
#include <llvm/Support/Allocator.h>
#include <mimalloc.h>
#include <boost/container/pmr/monotonic_buffer_resource.hpp>
#include <boost/pool/pool.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <new>

namespace {

// Passed to the allocators whose call takes an alignment, and used by bytesFor() for its padding.
// The two uses must agree, or the fixed-size arenas could run out of room before a pass ends.
constexpr std::size_t alignment = 8;
// The largest block, and a buffer that holds any one request's blocks.
constexpr std::size_t largestBlock = 64;
// A request takes at most 100 * 64 = 6400 bytes, so 16384 leaves room for padding and for any
// bookkeeping an allocator puts in the buffer.
constexpr std::size_t requestBuffer = 16 * 1024;

// What a fixed-size arena needs for the first n blocks, padding included.
std::uint64_t bytesFor(std::int64_t n) {
    std::uint64_t total = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        // Rounds up by integer division: 9 bytes give (9 + 7) / 8 * 8 = 16, while 64 stays 64.
        total += (peers::blockSize(i) + alignment - 1) / alignment * alignment;
    }
    // One more unit covers a first block that must move up to an aligned address, and keeps the
    // result above zero when n is 0.
    return total + alignment;
}

// Stores only the factory: an allocator is built when `make(n)` is called, once for each size that
// is run. The benchmarks hold references to elements of Cases(), so additions must come before
// those references are taken.
void add(const char* workload, const char* peer, std::function<std::unique_ptr<peers::Pass>(std::int64_t)> make) {
    peers::Cases().push_back({workload, peer, peers::FullSizes(), std::move(make)});
}

// One pass of the blocks workload: `alloc(size)` N times, then `drop()`.
template <typename Alloc, typename Drop>
void blocks(std::int64_t n, Alloc&& alloc, Drop&& drop) {
    // The pointers are not kept, so `drop` has to release the whole pass without them. Nothing is
    // written to the blocks here; a pass measures the allocator's own work.
    for (std::int64_t i = 0; i < n; ++i) {
        void* const p = alloc(peers::blockSize(i));
        // Makes the compiler treat the pointer as used, so that it cannot discard an allocation
        // whose result nobody reads.
        benchmark::DoNotOptimize(p);
    }
    // Inside the pass, so the cost of giving memory back counts along with the cost of taking it.
    drop();
}

// One pass of the request workload: N / 100 requests, each begun by `begin()`, 100 blocks
// from `alloc(size, slot)` and ended by `end()`, which may give back the slots' blocks.
template <typename Begin, typename Alloc, typename End>
void requests(std::int64_t n, Begin&& begin, Alloc&& alloc, End&& end) {
    // A partial last request is made whole: n = 250 starts requests at 0, 100 and 200, and so
    // allocates 300 blocks. The full sizes are multiples of 100.
    for (std::int64_t r = 0; r < n; r += peers::blocksPerRequest) {
        begin();
        for (std::int64_t i = 0; i < peers::blocksPerRequest; ++i) {
            // Sizes follow the running index r + i, so successive requests differ in their mix;
            // the slot restarts at 0 and stays below blocksPerRequest.
            void* const p = alloc(peers::blockSize(r + i), static_cast<std::size_t>(i));
            benchmark::DoNotOptimize(p);
        }
        end();
    }
}

using Slots = std::array<void*, peers::blocksPerRequest>;

// Apart from mi_heap, each pass owns its allocator through a unique_ptr: the lambda can be moved
// into its Pass without moving the allocator, and the allocator lives on from one run to the next.
// Each drop must therefore leave it ready for another n blocks.
void registerBlocks() {
    add("blocks", "arena", [](std::int64_t n) {
        return peers::makePass([n, a = std::make_unique<bump_arenas::arena>()] {
            blocks(
                n, [&](std::size_t size) { return a->allocBytes(size, alignment); }, [&] { a->reset(); });
        });
    });
    add("blocks", "llvm::BumpPtrAllocator", [](std::int64_t n) {
        // Reset keeps the first slab and frees the others, so a large pass asks malloc for its
        // further slabs again.
        return peers::makePass([n, a = std::make_unique<llvm::BumpPtrAllocator>()] {
            blocks(
                n, [&](std::size_t size) { return a->Allocate(size, llvm::Align(alignment)); }, [&] { a->Reset(); });
        });
    });
    add("blocks", "protobuf::Arena", [](std::int64_t n) {
        return peers::makePass([n, a = std::make_unique<google::protobuf::Arena>()] {
            blocks(
                n, [&](std::size_t size) { return a->AllocateAligned(size, alignment); }, [&] { a->Reset(); });
        });
    });
    add("blocks", "mi_heap", [](std::int64_t n) {
        return peers::makePass([n] {
            // Made anew in every pass, because mi_heap_destroy frees the heap itself together with
            // its blocks.
            mi_heap_t* const heap = mi_heap_new();
            blocks(
                n, [&](std::size_t size) { return mi_heap_malloc_small(heap, size); }, [&] { mi_heap_destroy(heap); });
        });
    });
    // A pool serves one size: every block takes the largest.
    add("blocks", "boost::pool", [](std::int64_t n) {
        return peers::makePass([n, p = std::make_unique<boost::pool<>>(largestBlock)] {
            // purge_memory releases the pool's memory even though its chunks are still handed out;
            // release_memory would keep any block with a chunk in use.
            blocks(
                n, [&](std::size_t) { return p->malloc(); }, [&] { p->purge_memory(); });
        });
    });
    add("blocks", "boost::pmr::monotonic", [](std::int64_t n) {
        return peers::makePass([n, r = std::make_unique<boost::container::pmr::monotonic_buffer_resource>()] {
            blocks(
                n, [&](std::size_t size) { return r->allocate(size, alignment); }, [&] { r->release(); });
        });
    });
    add("blocks", "std::pmr::monotonic", [](std::int64_t n) {
        return peers::makePass([n, r = std::make_unique<std::pmr::monotonic_buffer_resource>()] {
            blocks(
                n, [&](std::size_t size) { return r->allocate(size, alignment); }, [&] { r->release(); });
        });
    });
    add("blocks", "std::pmr::unsync_pool", [](std::int64_t n) {
        return peers::makePass([n, r = std::make_unique<std::pmr::unsynchronized_pool_resource>()] {
            // release() returns the memory upstream even for blocks not deallocated, so this
            // workload needs no list of pointers and sizes.
            blocks(
                n, [&](std::size_t size) { return r->allocate(size, alignment); }, [&] { r->release(); });
        });
    });
    // The fixed-size arenas, sized for the whole pass.
    add("blocks", "downBump", [](std::int64_t n) {
        return peers::makePass([n, d = std::make_unique<downBump>(bytesFor(n))] {
            blocks(
                n, [&](std::size_t size) { return d->allocBytes(size, alignment); }, [&] { d->reset(); });
        });
    });
    add("blocks", "bAllocator", [](std::int64_t n) {
        return peers::makePass([n, b = std::make_unique<bAllocator>(bytesFor(n))] {
            blocks(
                n, [&](std::size_t size) { return b->allocBytes(size, alignment); },
                [&] {
                    // Its live count: the last block given back rewinds it.
                    for (std::int64_t i = 0; i < n; ++i) {
                        // One call for each allocation made by blocks(). With fewer, the count
                        // would not reach zero and the next run would start in a buffer already
                        // used up.
                        b->dealloc();
                    }
                });
        });
    });
}

void registerRequests() {
    add("request", "arena", [](std::int64_t n) {
        return peers::makePass([n, a = std::make_unique<bump_arenas::arena>()] {
            // This first checkpoint only gives `start` its type and a value; each request
            // overwrites it before allocating.
            auto start = a->checkpoint();
            requests(
                n, [&] { start = a->checkpoint(); },
                [&](std::size_t size, std::size_t) { return a->allocBytes(size, alignment); },
                [&] { a->rewind(start); });
        });
    });
    // No checkpoint: a reset per request, which keeps the first slab.
    add("request", "llvm::BumpPtrAllocator", [](std::int64_t n) {
        return peers::makePass([n, a = std::make_unique<llvm::BumpPtrAllocator>()] {
            // A request that outgrows the first slab takes another, which Reset then frees.
            requests(
                n, [] {}, [&](std::size_t size, std::size_t) { return a->Allocate(size, llvm::Align(alignment)); },
                [&] { a->Reset(); });
        });
    });
    // A first block of the arena's own, as its users give a request-scoped arena, so that a
    // reset keeps it.
    add("request", "protobuf::Arena", [](std::int64_t n) {
        auto buffer = std::make_unique<std::array<char, requestBuffer>>();
        // Built before the captures below, since moving `buffer` there empties the local pointer
        // that data() is read through.
        auto arena = std::make_unique<google::protobuf::Arena>(buffer->data(), buffer->size());
        // The arena holds a raw pointer into the buffer, so the lambda must own both. Moving the
        // unique_ptr leaves the bytes where they are, and the arena's pointer stays valid.
        return peers::makePass([n, buffer = std::move(buffer), a = std::move(arena)] {
            requests(
                n, [] {}, [&](std::size_t size, std::size_t) { return a->AllocateAligned(size, alignment); },
                [&] { a->Reset(); });
        });
    });
    // A heap per request, destroyed at its end.
    add("request", "mi_heap", [](std::int64_t n) {
        return peers::makePass([n] {
            // Declared outside the three callbacks because they share it: begin sets it, the
            // allocations use it and end destroys it.
            mi_heap_t* heap = nullptr;
            requests(
                n, [&] { heap = mi_heap_new(); },
                [&](std::size_t size, std::size_t) { return mi_heap_malloc_small(heap, size); },
                [&] { mi_heap_destroy(heap); });
        });
    });
    // The pools give each block back, which keeps their memory for the next request.
    add("request", "boost::pool", [](std::int64_t n) {
        // `mutable` because the callbacks write to `slots`, a capture by value. It is allocated
        // with the state, so a pass pays for the stores but not for the array.
        return peers::makePass([n, p = std::make_unique<boost::pool<>>(largestBlock), slots = Slots{}]() mutable {
            requests(
                n, [] {},
                [&](std::size_t, std::size_t slot) {
                    slots[slot] = p->malloc();
                    return slots[slot];
                },
                [&] {
                    // Relies on requests() filling every slot before end() runs; a shorter request
                    // would free stale pointers from the one before.
                    for (void* const block : slots) {
                        p->free(block);
                    }
                });
        });
    });
    add("request", "std::pmr::unsync_pool", [](std::int64_t n) {
        using Slot = std::pair<void*, std::size_t>;
        return peers::makePass([n, r = std::make_unique<std::pmr::unsynchronized_pool_resource>(),
                                slots = std::array<Slot, peers::blocksPerRequest>{}]() mutable {
            requests(
                n, [] {},
                [&](std::size_t size, std::size_t slot) {
                    // The size is kept with the pointer because deallocate() must be given the
                    // same size and alignment as the matching allocate().
                    slots[slot] = {r->allocate(size, alignment), size};
                    return slots[slot].first;
                },
                [&] {
                    for (const Slot& block : slots) {
                        r->deallocate(block.first, block.second, alignment);
                    }
                });
        });
    });
    // The monotonic resources over a first buffer, which release() goes back to.
    add("request", "boost::pmr::monotonic", [](std::int64_t n) {
        auto buffer = std::make_unique<std::array<char, requestBuffer>>();
        auto resource =
            std::make_unique<boost::container::pmr::monotonic_buffer_resource>(buffer->data(), buffer->size());
        // As with protobuf's arena, buffer and resource move in together, so the memory lasts as
        // long as the resource that points into it.
        return peers::makePass([n, buffer = std::move(buffer), r = std::move(resource)] {
            requests(
                n, [] {}, [&](std::size_t size, std::size_t) { return r->allocate(size, alignment); },
                [&] { r->release(); });
        });
    });
    add("request", "std::pmr::monotonic", [](std::int64_t n) {
        auto buffer = std::make_unique<std::array<char, requestBuffer>>();
        auto resource = std::make_unique<std::pmr::monotonic_buffer_resource>(buffer->data(), buffer->size());
        return peers::makePass([n, buffer = std::move(buffer), r = std::move(resource)] {
            requests(
                n, [] {}, [&](std::size_t size, std::size_t) { return r->allocate(size, alignment); },
                [&] { r->release(); });
        });
    });
    add("request", "downBump", [](std::int64_t n) {
        // Sized for one request, not by bytesFor(n): the reset after each request makes the same
        // 16 KiB serve any n.
        return peers::makePass([n, d = std::make_unique<downBump>(requestBuffer)] {
            requests(
                n, [] {}, [&](std::size_t size, std::size_t) { return d->allocBytes(size, alignment); },
                [&] { d->reset(); });
        });
    });
    // Its live count: the last block given back rewinds it.
    add("request", "bAllocator", [](std::int64_t n) {
        return peers::makePass([n, b = std::make_unique<bAllocator>(requestBuffer)] {
            requests(
                n, [] {}, [&](std::size_t size, std::size_t) { return b->allocBytes(size, alignment); },
                [&] {
                    // Must match the number of blocks requests() allocates each time, so that the
                    // count is back to zero before the next request begins.
                    for (std::int64_t i = 0; i < peers::blocksPerRequest; ++i) {
                        b->dealloc();
                    }
                });
        });
    });
}

}  // namespace

namespace peers {

// The order here is the order in Cases(), and so the order in which the cases are listed and
// registered.
void RegisterBlockCases() {
    registerBlocks();
    registerRequests();
}

}  // namespace peers
