#pragma once

#include <mimalloc.h>

#include <cstddef>
#include <memory_resource>
#include <new>

namespace peers {

// mimalloc's heap as a std::pmr::memory_resource, the way a pmr program would take it:
// blocks from one heap of the resource's own, freeing a block does nothing, and release()
// destroys the heap in one go and starts a fresh one (as mi_heap_destroy_stl_allocator's
// heap is destroyed with its container).
class mi_heap_resource final : public std::pmr::memory_resource {
public:
    mi_heap_resource() : heap_(fresh()) {}
    ~mi_heap_resource() override { mi_heap_destroy(heap_); }
    mi_heap_resource(const mi_heap_resource&) = delete;
    mi_heap_resource& operator=(const mi_heap_resource&) = delete;

    void release() {
        mi_heap_destroy(heap_);
        heap_ = fresh();
    }

private:
    static mi_heap_t* fresh() {
        mi_heap_t* const heap = mi_heap_new();
        if (heap == nullptr) {
            throw std::bad_alloc();
        }
        return heap;
    }

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        // mimalloc aligns every block to max_align_t; only a larger alignment asks for more.
        void* const block = alignment <= alignof(std::max_align_t) ? mi_heap_malloc(heap_, bytes)
                                                                   : mi_heap_malloc_aligned(heap_, bytes, alignment);
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return block;
    }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    mi_heap_t* heap_;
};

}  // namespace peers
