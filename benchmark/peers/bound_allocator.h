#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

namespace peers {

// A standard allocator over any source with `allocate(bytes, alignment)` and
// `deallocate(p, bytes, alignment)`, bound to the container at compile time as
// arena_allocator binds an arena: the container calls the source directly, with no virtual
// call between them. It is how the peers that ship no standard allocator of their own (LLVM's
// bump allocators, protobuf's Arena) reach the containers.
template <typename T, typename Source>
class bound_allocator {
public:
    using value_type = T;
    // As arena_allocator: the allocator travels with the memory.
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    bound_allocator(Source& source) noexcept : source_(&source) {}
    template <typename U>
    bound_allocator(const bound_allocator<U, Source>& other) noexcept : source_(&other.source()) {}

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(source_->allocate(count * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, std::size_t count) noexcept { source_->deallocate(p, count * sizeof(T), alignof(T)); }

    Source& source() const noexcept { return *source_; }

private:
    Source* source_;
};

template <typename T, typename U, typename Source>
bool operator==(const bound_allocator<T, Source>& a, const bound_allocator<U, Source>& b) noexcept {
    return &a.source() == &b.source();
}
template <typename T, typename U, typename Source>
bool operator!=(const bound_allocator<T, Source>& a, const bound_allocator<U, Source>& b) noexcept {
    return !(a == b);
}

}  // namespace peers
