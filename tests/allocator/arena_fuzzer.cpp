// Drives both fixed arenas with an arbitrary sequence of requests and checks every answer
// against a model of the fit and rewind rules: offsets, padding, refusals, live counts.
// Raw, aligned and byte requests with fuzzed alignments, create (one constructor throws),
// rewinds and resets. Every block handed out is written to its last byte and, under
// AddressSanitizer, the byte at each arena's cursor must be poisoned.
//
// The same input then drives the growing arena against a model of its own: blocks, objects
// with destructors and marks, with nested checkpoints, scopes, rewinds to live and stale
// marks, resets, releases and a limit; the newest block resized and given back, and text
// copied in; the statistics checked against the figures at every step.
#include "allocator/arena.h"
#include "allocator/arena_poison.h"
#include "allocator/arena_scope.h"
#include "allocator/bAllocator.h"
#include "benchmark/downBump.h"
#include "tests/allocator/counting_resource.h"
#include "tests/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// The growing arena, checked against what it must hold: every live block in bounds (inside
// a chunk its upstream handed out, or the caller's buffer), aligned and apart from every
// other; every destructor run once, newest first, exactly when the model frees its object;
// stale marks refused and live ones honoured; the limit never passed; refusals change no
// figure. Under AddressSanitizer the byte after each new block and the first byte of each
// freed one must be poisoned wherever the arena still holds them.
namespace growing {

using bump_arenas::arena;

constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();
// Larger chunks are refused by the upstream, so that no input asks the heap for gigabytes.
constexpr std::size_t largestChunk = std::size_t{1} << 24;

struct Model;
Model* running = nullptr;

struct Tracked {
    Tracked(int id, bool fail);
    ~Tracked();
    int id;
};

struct alignas(32) Pod {
    unsigned char bytes[40];
};

struct Figures {
    std::size_t allocated, reserved, chunks;
    bool operator==(const Figures& o) const {
        return allocated == o.allocated && reserved == o.reserved && chunks == o.chunks;
    }
};

struct Model {
    struct Block {
        std::uintptr_t begin;
        std::size_t size;
        bool object;  // a Tracked made by create, destroyed when the block goes
    };
    struct Mark {
        arena::mark mark;
        std::size_t blocks;  // blocks live when it was taken, its own record included
        bool live;
    };

    counting_resource upstream;
    alignas(64) unsigned char buffer[2048];
    std::size_t bufferSize;
    std::size_t limit;
    std::unique_ptr<arena> a;
    std::vector<Block> blocks;                       // live, oldest first
    std::map<std::uintptr_t, std::uintptr_t> spans;  // live non-empty blocks, begin to end
    std::vector<int> objects;                        // live Tracked ids, oldest first
    std::vector<int> destroyed;                      // times each id was destroyed
    std::vector<Mark> marks;
    std::size_t liveBytes = 0;
    mutable std::size_t peakSeen = 0;  // the most bytes allocated the model has seen

    Model(std::size_t initial, std::size_t maxChunk, std::size_t limit, std::size_t bufferSize)
        : bufferSize(bufferSize), limit(limit) {
        upstream.largest = largestChunk;
        bump_arenas::arena_options options;
        options.initial_chunk = initial;
        options.max_chunk = maxChunk;
        options.byte_limit = limit;
        options.upstream = &upstream;
        options.buffer = bufferSize > 0 ? buffer : nullptr;
        options.buffer_size = bufferSize;
        a = std::make_unique<arena>(options);
    }

    Figures figures() const { return Figures{a->bytes_allocated(), a->bytes_reserved(), a->chunk_count()}; }

    bool held(std::uintptr_t p) const {
        const auto start = reinterpret_cast<std::uintptr_t>(buffer);
        return (p >= start && p < start + bufferSize) || upstream.holds(reinterpret_cast<const void*>(p), 1);
    }
    bool live(std::uintptr_t p) const {
        auto it = spans.upper_bound(p);
        return it != spans.begin() && p < (--it)->second;
    }
    void checkPoisoned(std::uintptr_t p) const {
#if defined(BUMP_ARENA_ASAN)
        if (held(p) && !live(p)) {
            check(__asan_address_is_poisoned(reinterpret_cast<const void*>(p)) != 0);
        }
#else
        static_cast<void>(p);
#endif
    }

    void checkState() const {
        check(a->bytes_reserved() == upstream.outstanding_bytes + bufferSize);
        check(a->chunk_count() == upstream.outstanding_blocks + (bufferSize > 0 ? 1 : 0));
        check(upstream.outstanding_bytes <= limit && !upstream.unknown_block_returned);
        check(a->bytes_allocated() >= liveBytes);
        const bump_arenas::arena_stats s = a->stats();
        check(s.bytes_allocated == a->bytes_allocated() && s.bytes_reserved == a->bytes_reserved() &&
              s.chunk_count == a->chunk_count());
        peakSeen = s.bytes_allocated > peakSeen ? s.bytes_allocated : peakSeen;
        check(s.peak_bytes_allocated >= peakSeen);
        check(s.padding_bytes <= s.bytes_allocated && s.tail_bytes + s.bytes_allocated <= s.bytes_reserved);
    }

    // A block the arena handed out: inside its memory, aligned, apart from every live block.
    void add(void* p, std::size_t size, std::size_t alignment, bool object) {
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        check(p != nullptr && at % alignment == 0);
        if (size > 0) {
            check(held(at) && held(at + size - 1) && a->owns(p) && a->owns(reinterpret_cast<void*>(at + size - 1)));
            const auto next = spans.lower_bound(at);
            check(next == spans.end() || next->first >= at + size);
            check(next == spans.begin() || std::prev(next)->second <= at);
            spans.emplace(at, at + size);
#if defined(BUMP_ARENA_ASAN)
            check(__asan_region_is_poisoned(p, size) == nullptr);
#endif
            if (!object) {
                std::memset(p, 0x5a, size);
            }
            checkPoisoned(at + size);
        }
        blocks.push_back(Block{at, size, object});
        liveBytes += size;
        checkState();
    }

    // Frees the model's blocks back to `count`: their objects must already be destroyed,
    // newest first (Tracked's destructor checks the order).
    void dropTo(std::size_t count) {
        while (blocks.size() > count) {
            const Block b = blocks.back();
            blocks.pop_back();
            spans.erase(b.begin);
            liveBytes -= b.size;
            if (b.object) {
                check(destroyed[static_cast<std::size_t>(objects.back())] == 1);
                objects.pop_back();
            }
        }
    }
    void checkFreed(const std::vector<Block>& freed) const {
        for (const Block& b : freed) {
            if (b.size > 0) {
                checkPoisoned(b.begin);
            }
        }
    }
    std::vector<Block> after(std::size_t count) const {
        return std::vector<Block>(blocks.begin() + static_cast<std::ptrdiff_t>(count), blocks.end());
    }

    // Whether refusing a valid request was allowed: only a chunk for it would pass the limit.
    bool mayRefuse(std::size_t size, std::size_t alignment) const {
        if (size > largestChunk) {
            return true;
        }
        const std::size_t padding = alignment > 16 ? alignment - 16 : 0;
        const std::size_t needed = (16 + padding + span(size) + 15) / 16 * 16;
        return needed > largestChunk || (limit != unlimited && needed > limit - upstream.outstanding_bytes);
    }
    // Bytes a block takes from a fresh chunk: under AddressSanitizer (and the Valgrind
    // annotations) the arena's default red zone follows it, rounded to 8 bytes, so every
    // figure here that depends on sizes counts it.
    static std::size_t span(std::size_t size) {
        static const std::size_t redZone = bump_arenas::detail::red_zone_bytes(bump_arenas::arena_options{}.red_zone);
        return redZone == 0 ? size : (size + 7) / 8 * 8 + redZone;
    }
    static bool valid(std::size_t alignment) {
        return alignment != 0 && (alignment & (alignment - 1)) == 0;
    }

    void bytes(std::size_t size, std::size_t alignment, bool tryForm) {
        const Figures before = figures();
        void* p = nullptr;
        if (tryForm) {
            p = a->tryAllocBytes(size, alignment);
        } else {
            try {
                p = a->allocBytes(size, alignment);
            } catch (const std::bad_alloc&) {
            }
        }
        if (p == nullptr) {
            check(!valid(alignment) || alignment > largestChunk || mayRefuse(size, alignment));
            check(figures() == before);
            return;
        }
        check(valid(alignment));
        add(p, size, alignment, false);
    }

    template <typename T>
    void aligned(std::size_t count) {
        const Figures before = figures();
        std::size_t size = 0;
        const bool sized = !__builtin_mul_overflow(count, sizeof(T), &size);
        try {
            T* const p = a->allocAligned<T>(count);
            check(sized);
            add(p, size, alignof(T), false);
        } catch (const std::bad_alloc&) {
            check(!sized || mayRefuse(size, alignof(T)));
            check(figures() == before);
        }
    }

    void create(bool object, bool fail) {
        const Figures before = figures();
        const std::size_t objectsBefore = objects.size();
        try {
            if (object) {
                const int id = static_cast<int>(destroyed.size());
                destroyed.push_back(0);
                Tracked* const t = a->create<Tracked>(id, fail);
                check(!fail && t->id == id);
                add(t, sizeof(Tracked), alignof(Tracked), true);
                objects.push_back(id);
            } else {
                add(a->create<Pod>(), sizeof(Pod), alignof(Pod), false);
            }
        } catch (const std::bad_alloc&) {
            check(figures() == before);
        } catch (int) {
            check(fail && figures() == before && objects.size() == objectsBefore);
        }
    }

    // The newest block the model holds, when it is one the caller may resize or give back.
    const Block* newestPlain() const {
        return blocks.empty() || blocks.back().begin == 0 || blocks.back().object ? nullptr : &blocks.back();
    }
    void forgetNewest() {
        const Block b = blocks.back();
        blocks.pop_back();
        spans.erase(b.begin);
        liveBytes -= b.size;
    }

    // Given back only when it stands at the cursor; then its bytes (and its red zone) are off
    // the figures and poisoned.
    void giveBack() {
        const Block* const newest = newestPlain();
        if (newest == nullptr) {
            return;
        }
        const Block b = *newest;
        const Figures before = figures();
        a->give_back(reinterpret_cast<void*>(b.begin), b.size);
        const Figures now = figures();
        if (now == before) {
            return;
        }
        check(now.reserved == before.reserved && now.chunks == before.chunks);
        check(before.allocated - now.allocated >= b.size && before.allocated - now.allocated <= span(b.size) + 7);
        forgetNewest();
        if (b.size > 0) {
            checkPoisoned(b.begin);
        }
        checkState();
    }

    // In place or moved, the bytes that fit come along; a refusal changes nothing.
    void resize(std::size_t size, std::size_t alignment) {
        const Block* const newest = newestPlain();
        if (newest == nullptr) {
            return;
        }
        const Block b = *newest;
        const Figures before = figures();
        auto* const p =
            static_cast<unsigned char*>(a->resize(reinterpret_cast<void*>(b.begin), b.size, size, alignment));
        if (p == nullptr) {
            check(!valid(alignment) || alignment > largestChunk || mayRefuse(size, alignment));
            check(figures() == before);
            return;
        }
        for (std::size_t i = 0; i < b.size && i < size; ++i) {
            check(p[i] == 0x5a);
        }
        // A moved block's old bytes are the arena's again, given back or not.
        forgetNewest();
        add(p, size, alignment, false);
    }

    void copy(std::size_t length) {
        const std::string text(length, 't');
        const Figures before = figures();
        try {
            const std::string_view copied = a->copy(text);
            check(copied == text && copied.data()[length] == '\0');
            add(const_cast<char*>(copied.data()), length + 1, 1, false);
        } catch (const std::bad_alloc&) {
            check(mayRefuse(length + 1, 1) && figures() == before);
        }
    }

    void checkpoint() {
        if (marks.size() >= 64) {
            return;
        }
        const Figures before = figures();
        try {
            const arena::mark m = a->checkpoint();
            if (figures() == before) {
                // It shares the record of a live mark at the same point: nothing was taken since.
                bool atOnePoint = false;
                for (const Mark& other : marks) {
                    atOnePoint = atOnePoint || (other.live && other.blocks == blocks.size());
                }
                check(atOnePoint && blocks.back().begin == 0);
            } else {
                // Its record is a block of the arena's own, at an address the model need not know.
                blocks.push_back(Block{0, 0, false});
            }
            marks.push_back(Mark{m, blocks.size(), true});
        } catch (const std::bad_alloc&) {
            check(figures() == before);
        }
    }

    void rewind(std::size_t which) {
        if (marks.empty()) {
            return;
        }
        Mark& m = marks[which % marks.size()];
        const Figures before = figures();
        try {
            const std::vector<Block> freed = m.live ? after(m.blocks) : std::vector<Block>();
            a->rewind(m.mark);
            check(m.live);
            dropTo(m.blocks);
            checkUndestroyed();
            checkFreed(freed);
            for (Mark& later : marks) {
                if (later.blocks > m.blocks) {
                    later.live = false;
                }
            }
        } catch (const std::invalid_argument&) {
            check(!m.live && figures() == before);
        }
        checkState();
    }

    // A scope around a few requests: when it ends, the arena is back where it stood.
    void scope(Input& input) {
        const std::size_t count = blocks.size();
        const std::size_t allocated = a->bytes_allocated();
        const std::vector<Mark> saved = marks;
        try {
            bump_arenas::arena_scope s(*a);
            // Its record, unless it shares an older mark's; its mark, for as long as it lasts.
            if (a->bytes_allocated() != allocated) {
                blocks.push_back(Block{0, 0, false});
            }
            marks.push_back(Mark{s.checkpoint(), blocks.size(), true});
            for (int i = input.byte() % 4; i > 0; --i) {
                if (input.byte() % 2 == 0) {
                    create(true, false);
                } else {
                    bytes(input.byte(), std::size_t{1} << (input.byte() % 7), false);
                }
            }
            if (input.byte() % 8 == 0) {
                checkpoint();  // a mark made in the scope dies with it
            }
        } catch (const std::bad_alloc&) {
        }
        const std::vector<Block> freed = after(count);
        dropTo(count);
        checkFreed(freed);
        check(a->bytes_allocated() == allocated);
        marks = saved;
        checkState();
    }

    void reset(bool all) {
        const std::vector<Block> freed = after(0);
        if (all) {
            a->release();
            check(upstream.outstanding_blocks == 0);
        } else {
            a->reset();
        }
        dropTo(0);
        check(a->bytes_allocated() == 0);
        checkFreed(freed);
        for (Mark& m : marks) {
            m.live = false;
        }
        checkState();
    }

    void checkUndestroyed() const {
        for (const int id : objects) {
            check(destroyed[static_cast<std::size_t>(id)] == 0);
        }
    }

    void destroyedOne(int id) {
        // Newest first: the object destroyed is the newest still live.
        check(!objects.empty());
        std::size_t live = objects.size();
        while (live > 0 && destroyed[static_cast<std::size_t>(objects[live - 1])] > 0) {
            --live;
        }
        check(live > 0 && objects[live - 1] == id && destroyed[static_cast<std::size_t>(id)] == 0);
        ++destroyed[static_cast<std::size_t>(id)];
    }

    ~Model() {
        a.reset();
        dropTo(0);
        for (const int times : destroyed) {
            check(times <= 1);
        }
    }
};

Tracked::Tracked(int id, bool fail) : id(id) {
    if (fail) {
        throw 1;
    }
}
Tracked::~Tracked() {
    running->destroyedOne(id);
}

void run(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const std::size_t initial = 64u + input.byte() * 16u;
    const std::size_t maxChunk = initial << (input.byte() % 6);
    const std::uint8_t limitKind = input.byte();
    const std::size_t limit = limitKind % 4 == 0 ? 512u + limitKind * 64u : unlimited;
    const std::size_t bufferSize = input.byte() % 2 == 0 ? input.byte() * 8u : 0u;
    auto model = std::make_unique<Model>(initial, maxChunk, limit, bufferSize);
    running = model.get();
    while (!input.empty()) {
        switch (input.byte() % 16) {
            case 0:
            case 1: {
                const std::size_t bytes = input.byte() % 4 == 0 ? input.count() * 97 : input.count();
                model->bytes(bytes, input.alignment(), false);
                break;
            }
            case 13:
                model->giveBack();
                break;
            case 14: {
                const std::size_t bytes = input.byte() % 4 == 0 ? input.count() * 97 : input.count();
                model->resize(bytes, input.alignment());
                break;
            }
            case 15:
                model->copy(input.byte() * 16u);
                break;
            case 2: {
                const std::size_t bytes = input.count();
                model->bytes(bytes, input.alignment(), true);
                break;
            }
            case 3:
                model->aligned<double>(input.count());
                break;
            case 4:
                model->aligned<Wide>(input.count());
                break;
            case 5:
            case 6:
                model->create(true, input.byte() % 8 == 0);
                break;
            case 7:
                model->create(false, false);
                break;
            case 8:
                model->checkpoint();
                break;
            case 9:
                model->rewind(input.byte());
                break;
            case 10:
                model->scope(input);
                break;
            case 11:
                model->reset(false);
                break;
            case 12:
                model->reset(true);
                break;
        }
    }
    model.reset();
    running = nullptr;
}

}  // namespace growing

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    growing::run(data, size);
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
