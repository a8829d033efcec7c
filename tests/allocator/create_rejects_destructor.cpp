// Must not compile: create would leave the destructor of a std::string unrun. Built by a
// test that expects the static_assert's message.
#include "allocator/bAllocator.h"
#include "benchmark/downBump.h"

#include <string>

int main() {
#if defined(DOWN)
    downBump arena(64);
#else
    bAllocator arena(64);
#endif
    return arena.create<std::string>("leaks") != nullptr;
}
