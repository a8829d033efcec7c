#pragma once

#include <iostream>

// Handle that shares one heap object among its copies through a heap counter. The last
// handle of a share writes "Release Memory: <address>" to std::cout, then deletes the
// object and the counter. The counter is a plain int: the handles of one share belong to
// one thread.
template <typename T>
class temp_ref {
public:
    // Takes `ptr` (made with new, null allowed) into a new share with a count of 1. When
    // the counter cannot be had, std::bad_alloc propagates, no handle exists and the object
    // is not deleted: it still belongs to the caller.
    explicit temp_ref(T* ptr) : object(ptr), r_count(new int(1)) {}

    // Joins the other handle's share; allocates nothing. Also serves rvalues: there is no
    // move, since a moved-from handle would hold no share.
    temp_ref(const temp_ref& other) : object(other.object), r_count(other.r_count) { ++*r_count; }

    // Handles are copied only by construction.
    temp_ref& operator=(const temp_ref&) = delete;

    ~temp_ref() { release(); }

    T* operator->() const { return object; }

    // The number of handles in this share, the same through each of them.
    int getr_count() const { return *r_count; }

private:
    // Leaves the share. Does not clear the fields: only the destructor calls it.
    void release() {
        if (r_count != nullptr && --*r_count == 0) {
            destroy();
        }
    }

    // The last handle's work, kept out of line so that copies and releases stay small:
    // the release line is written while the object is still whole, then both are freed.
    [[gnu::noinline]] void destroy() {
        std::cout << "Release Memory: " << static_cast<const void*>(object) << std::endl;
        delete object;
        delete r_count;
    }

    T* object;
    int* r_count;
};
