#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// Downward arena over one buffer from new[]. Blocks are carved from the end of the buffer
// towards its start, end to end, with no alignment adjustment and nothing written into
// them. Exhaustion throws std::bad_alloc; only reset() makes the buffer free again.
class downBump {
public:
    // Takes exactly `capacity` bytes with new[]; its std::bad_alloc passes through.
    explicit downBump(std::uint64_t capacity)
        : top(nullptr), base(new unsigned char[static_cast<std::size_t>(capacity)]), capacity(capacity) {
        top = base + capacity;
    }
    // Releases the buffer: every block handed out becomes invalid.
    ~downBump() { delete[] base; }

    // One owner per buffer: a copy or a move would release it twice.
    downBump(const downBump&) = delete;
    downBump& operator=(const downBump&) = delete;
    downBump(downBump&&) = delete;
    downBump& operator=(downBump&&) = delete;

    // Reserves `count` elements of T directly below the previous block and returns its
    // lowest byte. Throws std::bad_alloc and changes nothing when the block does not fit,
    // including a count whose byte size does not fit in 64 bits. A count of 0 always fits
    // and returns the cursor. The block may be unaligned for T: copy into it with memcpy.
    template <typename T>
    T* alloc(std::uint64_t count) {
        std::uint64_t bytes;
        // The byte size must fit in 64 bits and in the free bytes below the cursor; both
        // are checked before top moves, so no pointer is ever formed below base.
        if (__builtin_mul_overflow(count, sizeof(T), &bytes) || bytes > static_cast<std::uint64_t>(top - base)) {
            refuse();
        }
        top -= bytes;
        return reinterpret_cast<T*>(top);
    }

    // Makes the whole buffer free again; blocks handed out before are reused.
    void reset() { top = base + capacity; }

    // Read-only views for tests and diagnostics.
    const unsigned char* bufferStart() const { return base; }
    const unsigned char* cursor() const { return top; }
    std::uint64_t bytesUsed() const { return capacity - static_cast<std::uint64_t>(top - base); }
    std::uint64_t bufferSize() const { return capacity; }

private:
    static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "capacities are 64-bit byte counts");

    // Kept out of alloc's straight line, which stays a comparison and a subtraction.
    [[noreturn, gnu::cold, gnu::noinline]] static void refuse() { throw std::bad_alloc(); }

    unsigned char* top;
    unsigned char* base;
    std::uint64_t capacity;
};
