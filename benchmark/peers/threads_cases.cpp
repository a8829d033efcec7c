// The threads workload on every thread-safe peer of bump_peers: the concurrent arena, protobuf's
// thread-safe Arena, std::pmr::synchronized_pool_resource, a growing arena behind a std::mutex,
// and the general allocators (glibc's malloc, mimalloc's mi_malloc), which free every block
// and node from the thread that made it.
#include "allocator/arena.h"
#include "allocator/concurrent_arena.h"
#include "benchmark/peers/threads_workload.h"

#include <google/protobuf/arena.h>
#include <mimalloc.h>

#include <cstdlib>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

using peers::Node;

constexpr std::size_t alignment = 8;

struct ConcurrentArena {
    bump_arenas::concurrent_arena a;
    void* block(std::size_t size) { return a.allocBytes(size, alignment); }
    Node* node(const std::string& name, Node* l, Node* r, Node* previous) {
        return a.create<Node>(name, l, r, previous);
    }
    void endThread(std::vector<void*>&, Node*) {}
    void reset() { a.reset(); }
};

// Create records the destructor, which Reset runs.
struct ProtobufArena {
    google::protobuf::Arena a;
    void* block(std::size_t size) { return a.AllocateAligned(size, alignment); }
    Node* node(const std::string& name, Node* l, Node* r, Node* previous) {
        return google::protobuf::Arena::Create<Node>(&a, name, l, r, previous);
    }
    void endThread(std::vector<void*>&, Node*) {}
    void reset() { a.Reset(); }
};

// As the single-thread pool rows: blocks go back at the release, nodes one by one.
struct SynchronizedPool {
    std::pmr::synchronized_pool_resource r;
    void* block(std::size_t size) { return r.allocate(size, alignment); }
    Node* node(const std::string& name, Node* l, Node* right, Node* previous) {
        return new (r.allocate(sizeof(Node), alignof(Node))) Node(name, l, right, previous);
    }
    void endThread(std::vector<void*>&, Node* newest) {
        peers::destroyAll(newest, [&](Node* node) { r.deallocate(node, sizeof(Node), alignof(Node)); });
    }
    void reset() { r.release(); }
};

struct LockedArena {
    std::mutex lock;
    bump_arenas::arena a;
    void* block(std::size_t size) {
        const std::lock_guard<std::mutex> hold(lock);
        return a.allocBytes(size, alignment);
    }
    Node* node(const std::string& name, Node* l, Node* r, Node* previous) {
        const std::lock_guard<std::mutex> hold(lock);
        return a.create<Node>(name, l, r, previous);
    }
    void endThread(std::vector<void*>&, Node*) {}
    void reset() { a.reset(); }
};

}  // namespace

namespace peers {

void RegisterThreadCases() {
    registerThreads("concurrent_arena", [] { return std::make_unique<ConcurrentArena>(); });
    registerThreads("protobuf::Arena", [] { return std::make_unique<ProtobufArena>(); });
    registerThreads("std::pmr::sync_pool", [] { return std::make_unique<SynchronizedPool>(); });
    registerThreads("std::mutex+arena", [] { return std::make_unique<LockedArena>(); });
    registerThreads("malloc/free", [] {
        return freeingPeer([](std::size_t size) { return std::malloc(size); }, [](void* p) { std::free(p); });
    });
    registerThreads("mi_malloc/mi_free", [] {
        return freeingPeer([](std::size_t size) { return mi_malloc(size); }, [](void* p) { mi_free(p); });
    });
}

}  // namespace peers
