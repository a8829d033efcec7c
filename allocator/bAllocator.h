#pragma once

#include <cstdint>

// Upward arena over one buffer from the C heap. Blocks are handed out end to end from
// the start of the buffer, with no alignment adjustment; they are never freed one by one.
// The arena counts its live allocations instead, and rewinds to the start when that count
// returns to zero. Exhaustion is reported by a null result, never by an exception.
class bAllocator {
public:
    // Takes exactly `capacity` bytes from malloc; throws std::bad_alloc when it refuses.
    explicit bAllocator(std::uint64_t capacity);
    // Frees the buffer: every block handed out becomes invalid.
    ~bAllocator();

    // One owner per buffer: a copy or a move would free it twice.
    bAllocator(const bAllocator&) = delete;
    bAllocator& operator=(const bAllocator&) = delete;
    bAllocator(bAllocator&&) = delete;
    bAllocator& operator=(bAllocator&&) = delete;

    // Reserves `count` elements of T at the cursor and counts one live allocation.
    // Returns null and changes nothing when the block does not fit, including a count
    // whose byte size does not fit in 64 bits. A count of 0 always fits and returns the
    // cursor. The block is raw and may be unaligned for T: copy into it with memcpy.
    template <typename T>
    T* alloc(std::uint64_t count) {
        // A product that overflows 64 bits does not fit; for a constant count the check
        // folds to one comparison against the bytes left, (start + capacity) - current.
        unsigned char* const block = current;
        std::uint64_t size;
        std::uint64_t step = 0;
        std::uint64_t counted = 0;
        T* result = nullptr;
        // A branch the refusal rarely takes, rather than selects: with its state in memory a
        // caller pays for the taken path only. Both fields are still written on every call, by
        // 0 on a refusal: a store on one path only would pin them to memory in a caller's loop.
        if (__builtin_expect(!__builtin_mul_overflow(count, sizeof(T), &size) &&
                                 size <= static_cast<std::uint64_t>((start + capacity) - block),
                             1)) {
            step = size;
            counted = 1;
            result = reinterpret_cast<T*>(block);
        }
        current = block + step;
        liveCount += counted;
        return result;
    }

    // Ends one live allocation without naming it; the last one rewinds the cursor to the
    // start of the buffer. Ignored when nothing is live.
    void dealloc();

    // Read-only views for tests and diagnostics.
    const unsigned char* bufferStart() const { return start; }
    std::uint64_t bytesUsed() const { return static_cast<std::uint64_t>(current - start); }
    std::uint64_t bufferSize() const { return capacity; }
    std::uint64_t liveAllocations() const { return liveCount; }

private:
    unsigned char* start;
    unsigned char* current;
    std::uint64_t capacity;
    std::uint64_t liveCount;
};
