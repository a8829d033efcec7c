/*
 * Serializes access to a counting_resource: each allocation, release, query and change of the
 * refusal switch holds one mutex for that single call. Arenas come in through the public allocate
 * and deallocate of std::pmr::memory_resource, which dispatch to the private overrides. Two
 * queries in a row lock twice, so their figures are sure to match only while no other thread
 * allocates.
 */
#pragma once

#include "tests/allocator/counting_resource.h"

#include <cstddef>
#include <memory_resource>
#include <mutex>

// counting_resource behind a lock, for arenas that many threads take chunks from at once.
class shared_counting_resource : public std::pmr::memory_resource {
public:
    bool holds(const void* p, std::size_t size) {
        const std::lock_guard<std::mutex> hold(lock);
        return counted.holds(p, size);
    }
    std::size_t outstanding_bytes() {
        const std::lock_guard<std::mutex> hold(lock);
        return counted.outstanding_bytes;
    }
    std::size_t outstanding_blocks() {
        const std::lock_guard<std::mutex> hold(lock);
        return counted.outstanding_blocks;
    }
    std::size_t allocations() {
        const std::lock_guard<std::mutex> hold(lock);
        return counted.allocations;
    }
    bool unknown_block_returned() {
        const std::lock_guard<std::mutex> hold(lock);
        return counted.unknown_block_returned;
    }
    void refuse(bool on) {
        const std::lock_guard<std::mutex> hold(lock);
        counted.refuse = on;
    }

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        const std::lock_guard<std::mutex> hold(lock);
        return counted.allocate(bytes, alignment);
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
        const std::lock_guard<std::mutex> hold(lock);
        counted.deallocate(p, bytes, alignment);
    }
    // Identity needs no lock, as it reads nothing the mutex guards.
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    // Not recursive: a method that holds it must not call another that locks.
    std::mutex lock;
    counting_resource counted;
};
