#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace bump_arenas {
namespace detail {

/// The head of the heap block of one temp_ref share. A handle holds a pointer to `count`,
/// the block's first member, and finds the block from it; `dispose` knows how the object
/// was made, so a handle converted to a base class still deletes it as what it is.
struct share_header {
    /// The number of handles that hold the share.
    int count;
    /// Deletes the object and frees the block.
    void (*dispose)(share_header* self) noexcept;
};

/// The share of an object made by the caller with new: the block holds the pointer.
template <typename U>
struct pointer_share {
    /// The count and how to dispose of the share.
    share_header header;
    /// The caller's object, deleted with the share.
    U* object;

    /// Deletes the object (its destructor runs first), then frees the block.
    static void dispose(share_header* self) noexcept {
        pointer_share* const block = reinterpret_cast<pointer_share*>(self);
        delete block->object;
        delete block;
    }

    /// A count of 1 for `object`, which stays the caller's if this throws std::bad_alloc.
    static int* adopt(U* object) {
        pointer_share* const block = new pointer_share{{1, &dispose}, object};
        return &block->header.count;
    }
};

/// The share of an object made in the block itself, beside its count: one allocation.
template <typename U>
struct inplace_share {
    /// The count and how to dispose of the share.
    share_header header;
    /// Where the object lives.
    alignas(U) unsigned char storage[sizeof(U)];

    /// Destroys the object, then frees the block with it.
    static void dispose(share_header* self) noexcept {
        inplace_share* const block = reinterpret_cast<inplace_share*>(self);
        std::launder(reinterpret_cast<U*>(block->storage))->~U();
        delete block;
    }

    /// Makes the block and the object in it; a constructor that throws frees the block.
    template <typename... Args>
    static std::pair<U*, int*> make(Args&&... args) {
        std::unique_ptr<inplace_share> block(new inplace_share);  // the storage stays unwritten
        U* const object = construct(block->storage, std::is_constructible<U, Args&&...>(), std::forward<Args>(args)...);
        block->header.count = 1;
        block->header.dispose = &dispose;
        return {object, &block.release()->header.count};
    }

private:
    // With parentheses when U has such a constructor, else with braces (an aggregate).
    template <typename... Args>
    static U* construct(void* where, std::true_type, Args&&... args) {
        return ::new (where) U(std::forward<Args>(args)...);
    }
    template <typename... Args>
    static U* construct(void* where, std::false_type, Args&&... args) {
        return ::new (where) U{std::forward<Args>(args)...};
    }
};

}  // namespace detail
}  // namespace bump_arenas
