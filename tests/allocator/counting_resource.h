#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <new>

// An upstream for arenas under test: forwards to new_delete_resource, counts what it has
// handed out and not got back, remembers the ranges so a test can ask whether an address
// lies in a chunk, and refuses on request.
class counting_resource : public std::pmr::memory_resource {
public:
    std::size_t outstanding_bytes = 0;
    std::size_t outstanding_blocks = 0;
    std::size_t allocations = 0;
    std::size_t requests = 0;  // calls of allocate, refused ones included
    bool refuse = false;
    std::size_t largest = static_cast<std::size_t>(-1);  // larger requests are refused
    bool unknown_block_returned = false;

    // Whether [p, p + size) lies inside one block handed out and not yet given back.
    bool holds(const void* p, std::size_t size) const {
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        for (std::size_t i = 0; i < count; ++i) {
            if (at >= ranges[i].begin && at + size <= ranges[i].end) {
                return true;
            }
        }
        return false;
    }

    // The first byte of the block that holds `p`, or 0.
    std::uintptr_t start_of(const void* p) const {
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        for (std::size_t i = 0; i < count; ++i) {
            if (at >= ranges[i].begin && at < ranges[i].end) {
                return ranges[i].begin;
            }
        }
        return 0;
    }

private:
    struct range {
        std::uintptr_t begin;
        std::uintptr_t end;
    };
    // Fixed room, so that counting itself takes nothing from the heap.
    static constexpr std::size_t capacity = 4096;
    range ranges[capacity];
    std::size_t count = 0;

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        ++requests;
        if (refuse || bytes > largest || count == capacity) {
            throw std::bad_alloc();
        }
        void* const p = std::pmr::new_delete_resource()->allocate(bytes, alignment);
        ranges[count++] = range{reinterpret_cast<std::uintptr_t>(p), reinterpret_cast<std::uintptr_t>(p) + bytes};
        outstanding_bytes += bytes;
        ++outstanding_blocks;
        ++allocations;
        return p;
    }

    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
        std::size_t i = 0;
        while (i < count && ranges[i].begin != reinterpret_cast<std::uintptr_t>(p)) {
            ++i;
        }
        if (i == count || ranges[i].end - ranges[i].begin != bytes) {
            unknown_block_returned = true;
            return;
        }
        ranges[i] = ranges[--count];
        outstanding_bytes -= bytes;
        --outstanding_blocks;
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }

    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};
