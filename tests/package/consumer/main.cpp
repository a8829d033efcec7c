#include <allocator/bAllocator.h>

// Uses the installed arena the way a client would; exits 0 when it behaves.
int main() {
    bAllocator arena(16);
    const bool fits = arena.alloc<int>(4) != nullptr;
    const bool full = arena.alloc<char>(1) == nullptr;
    arena.dealloc();
    const bool rewound = arena.bytesUsed() == 0;
    return fits && full && rewound ? 0 : 1;
}
