#pragma once

#include <cstdint>

// Replaces the global operator new and delete of the test program that links it, so that
// a test can count allocations and make the n-th one from now throw std::bad_alloc.
namespace failing_new {

// The `n`-th call of operator new from now (1 = the next) throws std::bad_alloc, once;
// 0 disarms.
void failAt(std::uint64_t n);
// Calls of operator new so far, failed ones included.
std::uint64_t calls();
// Blocks allocated and not yet freed.
std::int64_t live();

}  // namespace failing_new
