/*
 * Sends the replaced forms of operator new and delete through one malloc and free pair that keeps
 * the counters. A test arms a failure with failAt, runs its code, and compares calls and live
 * before and after. The counters are plain integers shared by the whole program, so the figures
 * are exact only while one thread allocates at a time.
 */
#include "tests/cowstring/failing_new.h"

#include <cstdlib>
#include <new>

namespace {

std::uint64_t callCount = 0;
std::uint64_t failingCall = 0;  // the callCount that fails; 0 for none
std::int64_t liveCount = 0;

void* allocate(std::size_t size) {
    ++callCount;
    // A failingCall of 0 matches nothing, because callCount is already at least 1 here. Clearing
    // it before returning makes the failure happen once.
    if (callCount == failingCall) {
        failingCall = 0;
        return nullptr;
    }
    // malloc(0) may return null, which would look like a failed allocation.
    void* const block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        ++liveCount;
    }
    return block;
}

void* allocateOrThrow(std::size_t size) {
    void* const block = allocate(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void deallocate(void* block) noexcept {
    // Deleting null is legal and was never counted, so it must not lower liveCount.
    if (block != nullptr) {
        --liveCount;
        std::free(block);
    }
}

}  // namespace

namespace failing_new {

void failAt(std::uint64_t n) {
    // With callCount at 7, failAt(2) stores 9, and the second call from now fails.
    failingCall = n == 0 ? 0 : callCount + n;
}
std::uint64_t calls() {
    return callCount;
}
std::int64_t live() {
    return liveCount;
}

}  // namespace failing_new

void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
// The nothrow forms hand the null to the caller; throwing out of a noexcept function would end the
// program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* block) noexcept {
    deallocate(block);
}
void operator delete[](void* block) noexcept {
    deallocate(block);
}
void operator delete(void* block, std::size_t) noexcept {
    deallocate(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    deallocate(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    deallocate(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    deallocate(block);
}
