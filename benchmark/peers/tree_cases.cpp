// An expression tree of N nodes, each holding a std::string name, built and dropped. Dropping
// runs every node's destructor: the arenas that run destructors do it themselves, and the
// others walk the nodes by hand, newest first, before their own reset.
#include "allocator/arena.h"
#include "benchmark/peers/peers_cases.h"
#include "benchmark/peers/tree_nodes.h"

#include <benchmark/benchmark.h>
#include <google/protobuf/arena.h>
#include <llvm/Support/Allocator.h>
#include <mimalloc.h>
#include <boost/container/pmr/monotonic_buffer_resource.hpp>
#include <boost/pool/pool.hpp>
#include <boost/pool/pool_alloc.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <memory_resource>
#include <new>
#include <string>

namespace {

// Registers one "tree" case per allocator under test. Each factory takes the node count n and
// returns a pass that builds the tree through a placement callback, then drops it. Most passes own
// their allocator and keep it between runs, so a run has to end with every node destroyed and its
// memory handed back. Nodes hold a std::string, so destructors must run before the memory goes.
void add(const char* peer, std::function<std::unique_ptr<peers::Pass>(std::int64_t)> make) {
    peers::Cases().push_back({"tree", peer, peers::FullSizes(), std::move(make)});
}

}  // namespace

namespace peers {

void RegisterTreeCases() {
    add("arena", [](std::int64_t n) {
        // The unique_ptr lets the closure, whose call operator is const, still change the arena,
        // and keeps the arena's address fixed when the closure is moved.
        return makePass([n, a = std::make_unique<bump_arenas::arena>()] {
            // The returned newest node is ignored because reset runs the destructors. Even n = 0
            // makes one node, since build places the root before its loop.
            build(n,
                  [&](const std::string& name, Node* l, Node* r, Node* p) { return a->create<Node>(name, l, r, p); });
            a->reset();
        });
    });
    add("llvm::BumpPtrAllocator", [](std::int64_t n) {
        return makePass([n, a = std::make_unique<llvm::BumpPtrAllocator>()] {
            // With n = 3, build makes leaves 0 and 1, then operator 2 over both, and destroyAll
            // drops 2, 1, 0 along the previous links. Those links live in the nodes, so Reset has
            // to wait until the walk ends.
            destroyAll(build(n, [&](const std::string& name, Node* l, Node* r, Node* p) {
                return new (a->Allocate<Node>()) Node(name, l, r, p);
            }));
            a->Reset();
        });
    });
    add("llvm::SpecificBumpPtrAllocator", [](std::int64_t n) {
        return makePass([n, a = std::make_unique<llvm::SpecificBumpPtrAllocator<Node>>()] {
            build(n, [&](const std::string& name, Node* l, Node* r, Node* p) {
                return new (a->Allocate()) Node(name, l, r, p);
            });
            // Runs ~Node on every slot handed out, so each Allocate must be followed by a
            // construction.
            a->DestroyAll();
        });
    });
    // Create records the destructor, which Reset runs.
    add("protobuf::Arena", [](std::int64_t n) {
        return makePass([n, a = std::make_unique<google::protobuf::Arena>()] {
            build(n, [&](const std::string& name, Node* l, Node* r, Node* p) {
                return google::protobuf::Arena::Create<Node>(a.get(), name, l, r, p);
            });
            a->Reset();
        });
    });
    add("mi_heap", [](std::int64_t n) {
        return makePass([n] {
            // The heap is made and destroyed inside the pass, so both costs are part of each run.
            mi_heap_t* const heap = mi_heap_new();
            destroyAll(build(n, [&](const std::string& name, Node* l, Node* r, Node* p) {
                // The small variant accepts only sizes up to MI_SMALL_SIZE_MAX, a limit to recheck
                // if Node grows.
                return new (mi_heap_malloc_small(heap, sizeof(Node))) Node(name, l, r, p);
            }));
            mi_heap_destroy(heap);
        });
    });
    // The pools take each node back as its destructor ends, and keep the memory.
    add("boost::pool", [](std::int64_t n) {
        return makePass([n, pool = std::make_unique<boost::pool<>>(sizeof(Node))] {
            Node* const newest = build(n, [&](const std::string& name, Node* l, Node* r, Node* p) {
                return new (pool->malloc()) Node(name, l, r, p);
            });
            // destroyAll reads previous before it calls this, so the pool may overwrite the chunk
            // with its free-list link.
            destroyAll(newest, [&](Node* node) { pool->free(node); });
        });
    });
    add("boost::fast_pool_allocator", [](std::int64_t n) {
        return makePass([n] {
            // This object is only a handle: the memory sits in a singleton pool that outlives the
            // pass.
            boost::fast_pool_allocator<Node> pool;
            Node* const newest = build(n, [&](const std::string& name, Node* l, Node* r, Node* p) {
                return new (pool.allocate(1)) Node(name, l, r, p);
            });
            destroyAll(newest, [&](Node* node) { pool.deallocate(node, 1); });
        });
    });
    add("std::pmr::unsync_pool", [](std::int64_t n) {
        return makePass([n, r = std::make_unique<std::pmr::unsynchronized_pool_resource>()] {
            Node* const newest = build(n, [&](const std::string& name, Node* l, Node* right, Node* p) {
                return new (r->allocate(sizeof(Node), alignof(Node))) Node(name, l, right, p);
            });
            // Size and alignment must repeat those given to allocate.
            destroyAll(newest, [&](Node* node) { r->deallocate(node, sizeof(Node), alignof(Node)); });
        });
    });
    add("boost::pmr::monotonic", [](std::int64_t n) {
        return makePass([n, r = std::make_unique<boost::container::pmr::monotonic_buffer_resource>()] {
            destroyAll(build(n, [&](const std::string& name, Node* l, Node* right, Node* p) {
                return new (r->allocate(sizeof(Node), alignof(Node))) Node(name, l, right, p);
            }));
            // Returns the blocks upstream, so the next run has to obtain memory again.
            r->release();
        });
    });
    add("std::pmr::monotonic", [](std::int64_t n) {
        return makePass([n, r = std::make_unique<std::pmr::monotonic_buffer_resource>()] {
            destroyAll(build(n, [&](const std::string& name, Node* l, Node* right, Node* p) {
                return new (r->allocate(sizeof(Node), alignof(Node))) Node(name, l, right, p);
            }));
            r->release();
        });
    });
}

}  // namespace peers
