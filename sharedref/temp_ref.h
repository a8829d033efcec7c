#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

#include "announce_release.h"
#include "quiet_release.h"
#include "share_block.h"

#include <cstddef>
#include <type_traits>
#include <utility>

template <typename T, typename Release = bump_arenas::announce_release>
class temp_ref;

namespace bump_arenas {

/// Makes a T from `args` and a handle to it, the object and its count in one allocation.
/// A constructor that throws frees the block and leaves its exception; std::bad_alloc when
/// memory runs out. T is made with parentheses when it can be, else with braces.
template <typename T, typename Release = announce_release, typename... Args>
temp_ref<T, Release> make_temp_ref(Args&&... args);

}  // namespace bump_arenas

/// Handle that shares one heap object among its copies through a heap counter. A copy is
/// two pointer copies and an increment. The last handle of a share calls
/// `Release::on_release(object)` (by default, announce_release writes
/// "Release Memory: <address>" to std::cout), then deletes the object and the counter.
///
/// A default-made, moved-from or reset() handle holds nothing: get() is null and its
/// destructor does nothing. Not thread-safe: the counter is a plain int, so the handles of
/// one share belong to one thread.
template <typename T, typename Release>
class temp_ref {
public:
    /// The type of the shared object.
    using element_type = T;

    /// A handle that holds nothing. Allocates nothing.
    temp_ref() noexcept : object(nullptr), r_count(nullptr) {}

    /// Takes `ptr` (made with new, null allowed) into a new share with a count of 1. When
    /// the counter cannot be had, std::bad_alloc propagates, no handle exists and the object
    /// is not deleted: it still belongs to the caller.
    explicit temp_ref(T* ptr) : object(ptr), r_count(bump_arenas::detail::pointer_share<T>::adopt(ptr)) {}

    /// As temp_ref(T*), for an object of a class derived from T; the last handle deletes it
    /// as a U, so T needs no virtual destructor.
    template <typename U, std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>, bool> = true>
    explicit temp_ref(U* ptr) : object(ptr), r_count(bump_arenas::detail::pointer_share<U>::adopt(ptr)) {}

    /// Joins the other handle's share; allocates nothing.
    temp_ref(const temp_ref& other) noexcept : object(other.object), r_count(other.r_count) { join(); }

    /// Takes the other handle's share; `other` is left holding nothing.
    temp_ref(temp_ref&& other) noexcept : object(other.object), r_count(other.r_count) { other.clear(); }

    /// Joins the share of a handle to a class derived from T: one count for both.
    template <typename U, std::enable_if_t<std::is_convertible_v<U*, T*>, bool> = true>
    temp_ref(const temp_ref<U, Release>& other) noexcept  // NOLINT(google-explicit-constructor)
        : object(other.object), r_count(other.r_count) {
        join();
    }

    /// Takes the share of a handle to a class derived from T; `other` is left holding nothing.
    template <typename U, std::enable_if_t<std::is_convertible_v<U*, T*>, bool> = true>
    temp_ref(temp_ref<U, Release>&& other) noexcept  // NOLINT(google-explicit-constructor)
        : object(other.object), r_count(other.r_count) {
        other.clear();
    }

    /// Leaves this handle's share and joins `other`'s. Self-assignment and assignment from
    /// a handle of the same share change no count.
    temp_ref& operator=(const temp_ref& other) noexcept {
        temp_ref(other).swap(*this);
        return *this;
    }

    /// Leaves this handle's share and takes `other`'s; `other` is left holding nothing.
    temp_ref& operator=(temp_ref&& other) noexcept {
        temp_ref taken(std::move(other));
        swap(taken);
        return *this;
    }

    /// Leaves the share; the last handle releases the object and the counter.
    ~temp_ref() { release(); }

    /// The shared object, so that its members are reached through the handle.
    T* operator->() const noexcept { return object; }

    /// The shared object; the handle must hold a non-null one.
    std::add_lvalue_reference_t<T> operator*() const noexcept { return *object; }

    /// The shared object, or null.
    T* get() const noexcept { return object; }

    /// Whether the handle holds a non-null object.
    explicit operator bool() const noexcept { return object != nullptr; }

    /// The number of handles in this share, the same through each of them; 0 for a handle
    /// that holds nothing.
    int getr_count() const noexcept { return r_count != nullptr ? *r_count : 0; }

    /// Leaves the share; the handle then holds nothing.
    void reset() noexcept { temp_ref().swap(*this); }

    /// Leaves the share and takes `ptr` into a new one, as temp_ref(T*). When the counter
    /// cannot be had, std::bad_alloc propagates and this handle is unchanged. The pointer this
    /// handle holds already changes nothing (the object, its share and count stay); any other
    /// `ptr` must not belong to a share already.
    void reset(T* ptr) {
        // A second share of the same object would delete it under the first.
        if (ptr != object) {
            temp_ref(ptr).swap(*this);
        }
    }

    /// Exchanges the shares of two handles; no count changes.
    void swap(temp_ref& other) noexcept {
        std::swap(object, other.object);
        std::swap(r_count, other.r_count);
    }

    /// Exchanges the shares of two handles.
    friend void swap(temp_ref& a, temp_ref& b) noexcept { a.swap(b); }

    /// Whether both handles hold the same object.
    friend bool operator==(const temp_ref& a, const temp_ref& b) noexcept { return a.object == b.object; }
    /// Whether the handles hold different objects.
    friend bool operator!=(const temp_ref& a, const temp_ref& b) noexcept { return a.object != b.object; }
    /// Whether the handle holds no object.
    friend bool operator==(const temp_ref& a, std::nullptr_t) noexcept { return a.object == nullptr; }
    /// Whether the handle holds no object.
    friend bool operator==(std::nullptr_t, const temp_ref& a) noexcept { return a.object == nullptr; }
    /// Whether the handle holds an object.
    friend bool operator!=(const temp_ref& a, std::nullptr_t) noexcept { return a.object != nullptr; }
    /// Whether the handle holds an object.
    friend bool operator!=(std::nullptr_t, const temp_ref& a) noexcept { return a.object != nullptr; }

private:
    template <typename, typename>
    friend class temp_ref;
    template <typename U, typename R, typename... Args>
    friend temp_ref<U, R> bump_arenas::make_temp_ref(Args&&... args);

    // A share made elsewhere, whose count already counts this handle.
    temp_ref(T* ptr, int* count) noexcept : object(ptr), r_count(count) {}

    void join() noexcept {
        // Only a handle that holds nothing has no counter.
        if (r_count != nullptr) {
            ++*r_count;
        }
    }

    void clear() noexcept {
        object = nullptr;
        r_count = nullptr;
    }

    // Leaves the share. Does not clear the fields: the destructor calls it as its last act.
    void release() noexcept {
        if (r_count != nullptr && --*r_count == 0) {
            destroy();
        }
    }

    // The last handle's work, kept out of line so that copies and releases stay small: the
    // policy sees the object while it is still whole, then the block frees it with the count.
    [[gnu::noinline]] void destroy() noexcept {
        Release::on_release(static_cast<const T*>(object));
        bump_arenas::detail::share_header* const header = reinterpret_cast<bump_arenas::detail::share_header*>(r_count);
        header->dispose(header);
    }

    T* object;
    int* r_count;
};

namespace bump_arenas {

/// The shared handle, also by its place in the library.
using ::temp_ref;

template <typename T, typename Release, typename... Args>
temp_ref<T, Release> make_temp_ref(Args&&... args) {
    const std::pair<T*, int*> share = detail::inplace_share<T>::make(std::forward<Args>(args)...);
    return temp_ref<T, Release>(share.first, share.second);
}

}  // namespace bump_arenas
