// Drives both arenas with an arbitrary sequence of requests and checks every answer
// against a model of the fit and rewind rules: offsets, refusals, live counts.
#include "allocator/bAllocator.h"
#include "benchmark/downBump.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool empty() const { return size == 0; }
    std::uint8_t byte() {
        if (size == 0) {
            return 0;
        }
        --size;
        return *data++;
    }
    // A count: mostly small, sometimes near the top of the 64-bit range.
    std::uint64_t count() {
        const std::uint8_t kind = byte();
        if (kind % 16 == 0) {
            std::uint64_t big = 0;
            for (int i = 0; i < 8; ++i) {
                big = (big << 8) | byte();
            }
            return big;
        }
        return kind % 64;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
};

void check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

template <typename T>
bool fits(std::uint64_t count, std::uint64_t left) {
    return count <= left / sizeof(T);
}

// One request of either element size on both arenas, with the model's verdict.
template <typename T>
void request(bAllocator& up, downBump& down, std::uint64_t count, std::uint64_t capacity,
             std::uint64_t& upUsed, std::uint64_t& live, std::uint64_t& downUsed) {
    const bool upFits = fits<T>(count, capacity - upUsed);
    T* const block = up.alloc<T>(count);
    check((block != nullptr) == upFits);
    if (upFits) {
        check(reinterpret_cast<const unsigned char*>(block) == up.bufferStart() + upUsed);
        upUsed += count * sizeof(T);
        ++live;
    }
    check(up.bytesUsed() == upUsed && up.liveAllocations() == live);

    const bool downFits = fits<T>(count, capacity - downUsed);
    try {
        T* const low = down.alloc<T>(count);
        check(downFits);
        downUsed += count * sizeof(T);
        check(reinterpret_cast<const unsigned char*>(low) == down.bufferStart() + (capacity - downUsed));
    } catch (const std::bad_alloc&) {
        check(!downFits);
    }
    check(down.bytesUsed() == downUsed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const std::uint64_t capacity = input.byte() * 8u + input.byte() % 8u;
    bAllocator up(capacity);
    downBump down(capacity);
    std::uint64_t upUsed = 0;
    std::uint64_t live = 0;
    std::uint64_t downUsed = 0;
    while (!input.empty()) {
        switch (input.byte() % 5) {
            case 0:
                request<int>(up, down, input.count(), capacity, upUsed, live, downUsed);
                break;
            case 1:
                request<double>(up, down, input.count(), capacity, upUsed, live, downUsed);
                break;
            case 2:
                request<char>(up, down, input.count(), capacity, upUsed, live, downUsed);
                break;
            case 3:
                up.dealloc();
                if (live > 0 && --live == 0) {
                    upUsed = 0;
                }
                check(up.bytesUsed() == upUsed && up.liveAllocations() == live);
                break;
            default:
                down.reset();
                downUsed = 0;
                check(down.bytesUsed() == 0);
                break;
        }
    }
    return 0;
}
