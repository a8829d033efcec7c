// Drives both arenas with an arbitrary sequence of requests and checks every answer
// against a model of the fit and rewind rules: offsets, padding, refusals, live counts.
// Raw, aligned and byte requests with fuzzed alignments, create (one constructor throws),
// rewinds and resets. Every block handed out is written to its last byte and, under
// AddressSanitizer, the byte at each arena's cursor must be poisoned.
#include "allocator/arena_poison.h"
#include "allocator/bAllocator.h"
#include "benchmark/downBump.h"
#include "tests/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

class Input : public fuzz::Input {
public:
    using fuzz::Input::Input;
    // A count: mostly small, sometimes near the top of the 64-bit range.
    std::uint64_t count() {
        const std::uint8_t kind = byte();
        return kind % 16 == 0 ? word() : kind % 64;
    }
    // An alignment: mostly a small power of two, sometimes a large one, sometimes anything.
    std::uint64_t alignment() {
        const std::uint8_t kind = byte();
        switch (kind % 8) {
            case 0:
                return byte();  // 0 and non-powers of two included
            case 1:
                return std::uint64_t{1} << (byte() % 64);
            case 2:
                return word();
            default:
                return std::uint64_t{1} << (kind % 8);
        }
    }
};

using fuzz::check;

struct alignas(64) Wide {
    unsigned char bytes[64];
};
struct Pair {
    int a;
    double b;
};
struct Fails {
    explicit Fails(bool fail) : value(1) {
        if (fail) {
            throw 1;
        }
    }
    int value;
};

// What each arena must look like; the arenas themselves are checked against it.
struct Model {
    bAllocator up;
    downBump down;
    std::uint64_t capacity;
    std::uint64_t upUsed = 0;
    std::uint64_t live = 0;
    std::uint64_t downUsed = 0;

    explicit Model(std::uint64_t capacity) : up(capacity), down(capacity), capacity(capacity) {}

    std::uintptr_t upCursor() const { return reinterpret_cast<std::uintptr_t>(up.bufferStart()) + upUsed; }
    std::uintptr_t downCursor() const {
        return reinterpret_cast<std::uintptr_t>(down.bufferStart()) + (capacity - downUsed);
    }

    void checkState() const {
        check(up.bytesUsed() == upUsed && up.liveAllocations() == live);
        check(down.bytesUsed() == downUsed);
#if defined(BUMP_ARENA_ASAN)
        // Exact past the upward cursor; below the downward one on whole 8-byte granules.
        if (upUsed < capacity) {
            check(__asan_address_is_poisoned(up.bufferStart() + upUsed) != 0);
        }
        if (downUsed < capacity && downCursor() % 8 == 0) {
            check(__asan_address_is_poisoned(reinterpret_cast<const void*>(downCursor() - 1)) != 0);
        }
#endif
    }

    // Where each arena must place `size` bytes aligned to `alignment` (1 for a raw request),
    // or 0 when it must refuse them.
    std::uintptr_t upPlace(std::uint64_t size, std::uint64_t alignment) const {
        if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
            return 0;
        }
        const std::uint64_t padding = (alignment - (upCursor() & (alignment - 1))) & (alignment - 1);
        const std::uint64_t left = capacity - upUsed;
        return padding <= left && size <= left - padding ? upCursor() + padding : 0;
    }
    std::uintptr_t downPlace(std::uint64_t size, std::uint64_t alignment) const {
        const std::uint64_t available = capacity - downUsed;
        if (alignment == 0 || (alignment & (alignment - 1)) != 0 || size > available) {
            return 0;
        }
        const std::uint64_t padding = (downCursor() - size) & (alignment - 1);
        return padding <= available - size ? downCursor() - size - padding : 0;
    }

    // Checks both arenas' answers to one request against the model and moves the model on.
    // `sized` is false when the byte size itself did not fit in 64 bits.
    void request(bool sized, std::uint64_t size, std::uint64_t alignment, void* upBlock, bool upRefused,
                 void* downBlock, bool downRefused) {
        const std::uintptr_t upExpected = sized ? upPlace(size, alignment) : 0;
        check(upRefused == (upExpected == 0));
        if (upExpected != 0) {
            check(reinterpret_cast<std::uintptr_t>(upBlock) == upExpected);
            upUsed = upExpected + size - reinterpret_cast<std::uintptr_t>(up.bufferStart());
            ++live;
            std::memset(upBlock, 0x5a, size);
        }

        const std::uintptr_t downExpected = sized ? downPlace(size, alignment) : 0;
        check(downRefused == (downExpected == 0));
        if (downExpected != 0) {
            check(reinterpret_cast<std::uintptr_t>(downBlock) == downExpected);
            downUsed = capacity - (downExpected - reinterpret_cast<std::uintptr_t>(down.bufferStart()));
            std::memset(downBlock, 0xa5, size);
        }
        checkState();
    }

    // Makes one request of both arenas (`call` takes either one) and checks both answers.
    template <typename Call>
    void requestBoth(bool sized, std::uint64_t size, std::uint64_t alignment, Call call) {
        void* const upBlock = call(up);
        void* downBlock = nullptr;
        bool downRefused = false;
        try {
            downBlock = call(down);
        } catch (const std::bad_alloc&) {
            downRefused = true;
        }
        request(sized, size, alignment, upBlock, upBlock == nullptr, downBlock, downRefused);
    }

    template <typename T>
    void raw(std::uint64_t count) {
        std::uint64_t size = 0;
        const bool sized = !__builtin_mul_overflow(count, sizeof(T), &size);
        requestBoth(sized, size, 1, [count](auto& arena) -> void* { return arena.template alloc<T>(count); });
    }

    template <typename T>
    void aligned(std::uint64_t count) {
        std::uint64_t size = 0;
        const bool sized = !__builtin_mul_overflow(count, sizeof(T), &size);
        requestBoth(sized, size, alignof(T),
                    [count](auto& arena) -> void* { return arena.template allocAligned<T>(count); });
    }

    void bytes(std::uint64_t size, std::uint64_t alignment) {
        requestBoth(true, size, alignment, [=](auto& arena) { return arena.allocBytes(size, alignment); });
    }

    template <typename T, typename... Args>
    void create(Args... args) {
        requestBoth(true, sizeof(T), alignof(T),
                    [&](auto& arena) -> void* { return arena.template create<T>(args...); });
    }

    // A constructor that throws: the exception passes and neither arena changes.
    void failedCreate() {
        bool thrown = false;
        try {
            check(up.create<Fails>(true) == nullptr);
        } catch (int) {
            thrown = true;
        }
        check(thrown == (upPlace(sizeof(Fails), alignof(Fails)) != 0));
        thrown = false;
        try {
            down.create<Fails>(true);
        } catch (int) {
            thrown = true;
        } catch (const std::bad_alloc&) {
        }
        check(thrown == (downPlace(sizeof(Fails), alignof(Fails)) != 0));
        checkState();
    }

    void dealloc() {
        up.dealloc();
        if (live > 0 && --live == 0) {
            upUsed = 0;
        }
        checkState();
    }

    void reset() {
        down.reset();
        downUsed = 0;
        checkState();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const std::uint64_t capacity = input.byte() * 8u + input.byte() % 8u;
    Model model(capacity);
    model.checkState();
    while (!input.empty()) {
        switch (input.byte() % 14) {
            case 0:
                model.raw<int>(input.count());
                break;
            case 1:
                model.raw<double>(input.count());
                break;
            case 2:
                model.raw<char>(input.count());
                break;
            case 3:
                model.dealloc();
                break;
            case 4:
                model.reset();
                break;
            case 5:
                model.aligned<int>(input.count());
                break;
            case 6:
                model.aligned<double>(input.count());
                break;
            case 7:
                model.aligned<Wide>(input.count());
                break;
            case 8:
            case 9: {
                const std::uint64_t bytes = input.count();
                model.bytes(bytes, input.alignment());
                break;
            }
            case 10:
                model.create<Pair>(1, 2.0);
                break;
            case 11:
                model.create<Wide>();
                break;
            case 12:
                model.create<Fails>(false);
                break;
            default:
                model.failedCreate();
                break;
        }
    }
    return 0;
}
