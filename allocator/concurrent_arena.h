#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

#include "arena.h"
#include "arena_options.h"
#include "arena_poison.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace bump_arenas {

class concurrent_arena;

namespace detail {

// What a thread knows of the concurrent arena it used last. Constant-initialised and trivially
// destructible, so that reaching it is one %fs-relative access with no guard.
//
// Only its own thread writes `owner`. Another thread may write `inner` and `live`, under
// concurrent_place_lock(), when it destroys, moves or releases the arena this cache points
// into; the owning thread reads them without the lock only while `owner` names an arena it
// may use, which by the arena's contract is never concurrent with those operations.
struct concurrent_cache {
    const concurrent_arena* owner;
    arena* inner;  // the thread's arena inside `owner`, or an empty sentinel
    void* place;   // the record holding `inner`
    bool live;     // `inner` is the thread's own and may be used
    bool exited;   // the thread's exit handler has run: nothing may be cached any more
};

inline thread_local concurrent_cache concurrent_thread_cache{};

// Guards every cache's binding to a place, across threads and arenas: taken when a thread
// switches arenas, when a thread ends, and when an arena drops its places.
inline std::mutex& concurrent_place_lock() noexcept {
    static std::mutex lock;
    return lock;
}

}  // namespace detail

/// A growing arena that any number of threads allocate from at once. Each thread bumps in
/// chunks of its own, found through a thread-local cache of the last concurrent arena it used:
/// the common path takes no lock and makes no atomic read-modify-write. Chunks come from the
/// upstream resource, which must therefore be thread-safe (the default,
/// std::pmr::new_delete_resource(), is). Objects made by create() that need a destructor have
/// it run when the arena resets, releases or is destroyed: newest first among the objects one
/// thread made, every destructor before any memory goes back upstream.
///
/// The calls that allocate (allocAligned, allocBytes, tryAllocBytes, create) may be made from
/// any threads at once. Every other member, the statistics included, is not concurrent with
/// them on the same arena: the caller makes the threads quiet first (joins them, or waits on
/// something they signal after their last allocation). There are no checkpoints.
/// \code
/// bump_arenas::concurrent_arena shared;
/// std::vector<std::thread> workers;
/// for (int t = 0; t < 4; ++t) {
///     workers.emplace_back([&shared] {
///         for (int i = 0; i < 1000; ++i) {
///             auto* line = shared.create<std::string>(32, 'x');   // destroyed by the arena
///             int* counts = shared.allocAligned<int>(16);
///         }
///     });
/// }
/// for (std::thread& worker : workers) worker.join();  // quiet before anything else
/// std::size_t used = shared.bytes_allocated();
/// shared.reset();                                    // every thread's blocks at once
/// \endcode
class concurrent_arena {
public:
    /// An arena with the default options (see arena_options). Takes no memory until the first
    /// request.
    concurrent_arena() : concurrent_arena(arena_options{}) {}

    /// An arena with the given options. `byte_limit` bounds the whole arena, all threads
    /// together; chunk sizes double per thread from `initial_chunk` to `max_chunk`. The
    /// caller's buffer, if any, is the first chunk of the first thread to allocate after
    /// construction or release(). Throws std::invalid_argument when `upstream` is null, or
    /// when `buffer` is null with a non-zero `buffer_size`.
    explicit concurrent_arena(const arena_options& options)
        : source_(checked_upstream(options), options.byte_limit),
          first_(nullptr, inner_options(options, &source_, true)),
          options_(inner_options(options, &source_, false)) {}

    /// Runs every destructor still owed and returns every chunk upstream; the caller's buffer
    /// is given back addressable. Not concurrent with any other use of the arena.
    ~concurrent_arena() { drop_places(); }

    /// Not copyable.
    concurrent_arena(const concurrent_arena&) = delete;
    /// Not copyable.
    concurrent_arena& operator=(const concurrent_arena&) = delete;

    /// Takes over `other`'s memory, objects and options; `other` is left empty, without a
    /// buffer, and usable with its options. Not concurrent with any use of `other`. Threads
    /// that used `other` find their chunks again in this arena.
    concurrent_arena(concurrent_arena&& other) noexcept
        : source_(other.source_.upstream, other.source_.limit),
          first_(nullptr, std::move(other.first_.inner)),
          options_(other.options_) {
        take_over(other);
    }

    /// Frees everything this arena holds (as its destructor does), then takes over `other` as
    /// the move constructor does. Not concurrent with any use of either arena.
    concurrent_arena& operator=(concurrent_arena&& other) noexcept {
        if (this != &other) {
            drop_places();
            first_.inner = std::move(other.first_.inner);
            source_.upstream = other.source_.upstream;
            source_.limit = other.source_.limit;
            options_ = other.options_;
            take_over(other);
        }
        return *this;
    }

    /// `count` elements of T, aligned for T, uninitialised. Throws std::bad_alloc, with
    /// nothing changed, when the byte size overflows or no memory can be had. A count of 0
    /// returns a valid pointer that must not be read or written. Callable from any thread.
    template <typename T>
    T* allocAligned(std::size_t count) {
        std::size_t size;
        if (__builtin_mul_overflow(count, sizeof(T), &size)) {
            arena::refuse();
        }
        return static_cast<T*>(take<true>(size, alignof(T)));
    }

    /// `size` raw bytes aligned to `alignment`. Throws std::bad_alloc, with nothing changed,
    /// when `alignment` is not a power of two (0 included) or no memory can be had. Callable
    /// from any thread.
    void* allocBytes(std::size_t size, std::size_t alignment) {
        if (!arena::power_of_two(alignment)) {
            arena::refuse();
        }
        return take<true>(size, alignment);
    }

    /// As allocBytes, but a refusal returns null instead of throwing. Callable from any thread.
    void* tryAllocBytes(std::size_t size, std::size_t alignment) noexcept {
        if (!arena::power_of_two(alignment)) {
            return nullptr;
        }
        return take<false>(size, alignment);
    }

    /// One T built in place from `args` (braces when T has no matching constructor). A T that
    /// is not trivially destructible is destroyed by the arena at reset(), release() or the
    /// arena's end, newest first among the calling thread's objects. Throws std::bad_alloc
    /// when no memory can be had; when the constructor throws, the exception passes and the
    /// calling thread's part of the arena is as before the call. Callable from any thread.
    template <typename T, typename... Args>
    T* create(Args&&... args) {
        detail::concurrent_cache& c = detail::concurrent_thread_cache;
        arena* const a = c.owner == this && c.live ? c.inner : bind_or_refuse();
        return a->template create<T>(std::forward<Args>(args)...);
    }

    /// Frees everything: all destructors run, then each thread's part keeps its largest chunk
    /// (and the caller's buffer stays) for reuse; other chunks go back upstream. Every
    /// thread's next allocation starts on fresh or kept memory. Not concurrent with any other
    /// use of the arena.
    void reset() noexcept {
        run_all_destructors();
        for (place* p = &first_; p != nullptr; p = p->next) {
            p->inner.reset();
        }
    }

    /// Frees everything, as reset() does, and returns every chunk upstream; the caller's
    /// buffer is kept and will serve the next thread to allocate. Not concurrent with any
    /// other use of the arena.
    void release() noexcept { drop_places(); }

    /// Bytes handed out by every thread since the last reset or release, alignment padding
    /// and destructor records included. Not concurrent with allocation.
    std::size_t bytes_allocated() const noexcept {
        std::size_t total = 0;
        for (const place* p = &first_; p != nullptr; p = p->next) {
            total += p->inner.bytes_allocated();
        }
        return total;
    }

    /// Bytes of memory held: every chunk (headers and kept spares included), each thread's
    /// record beyond the first (taken from upstream when a thread first allocates) and the
    /// caller's buffer. Not concurrent with allocation.
    std::size_t bytes_reserved() const noexcept {
        return source_.held.load(std::memory_order_relaxed) + first_.inner.buffer_size_;
    }

    /// Chunks held: those taken from upstream (kept spares included) and the caller's buffer;
    /// the threads' records are not chunks. Not concurrent with allocation.
    std::size_t chunk_count() const noexcept {
        std::size_t total = 0;
        for (const place* p = &first_; p != nullptr; p = p->next) {
            total += p->inner.chunk_count();
        }
        return total;
    }

    /// The resource chunks come from.
    std::pmr::memory_resource* upstream() const noexcept { return source_.upstream; }

private:
    // Forwards the threads' chunk requests upstream and keeps the whole arena under its limit.
    class source final : public std::pmr::memory_resource {
    public:
        source(std::pmr::memory_resource* to, std::size_t most) noexcept : upstream(to), limit(most) {}

        void* hold(std::size_t bytes, std::size_t alignment) noexcept {
            if (upstream == std::pmr::null_memory_resource()) {
                return nullptr;
            }
            std::size_t before = held.load(std::memory_order_relaxed);
            do {
                if (bytes > limit || before > limit - bytes) {
                    return nullptr;
                }
            } while (!held.compare_exchange_weak(before, before + bytes, std::memory_order_relaxed));
            void* memory = nullptr;
            try {
                memory = upstream->allocate(bytes, alignment);
            } catch (...) {
            }
            if (memory == nullptr) {
                held.fetch_sub(bytes, std::memory_order_relaxed);
            }
            return memory;
        }
        void unhold(void* p, std::size_t bytes, std::size_t alignment) noexcept {
            upstream->deallocate(p, bytes, alignment);
            held.fetch_sub(bytes, std::memory_order_relaxed);
        }

        std::pmr::memory_resource* upstream;
        std::size_t limit;
        std::atomic<std::size_t> held{0};

    private:
        void* do_allocate(std::size_t bytes, std::size_t alignment) override {
            void* const memory = hold(bytes, alignment);
            if (memory == nullptr) {
                throw std::bad_alloc();
            }
            return memory;
        }
        void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override { unhold(p, bytes, alignment); }
        bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
    };

    // One thread's part: its own growing arena, over `source_`. On cache lines of its own, so that
    // one thread's bumps never stall another's.
    struct alignas(64) place {
        place(place* after, const arena_options& options) : next(after), inner(options) {}
        place(place* after, arena&& from) noexcept : next(after), inner(std::move(from)) {}
        place* next;
        const void* owner = nullptr;                // the owning thread's cache; null: free
        detail::concurrent_cache* bound = nullptr;  // the cache pointing here, if any
        arena inner;
    };

    // Ends a thread's binding when it exits: its place is left to the arena, free for the next
    // new thread; the arena it names is alive, for an arena that goes unbinds every cache first.
    struct thread_exit {
        ~thread_exit() {
            detail::concurrent_cache& c = detail::concurrent_thread_cache;
            const std::lock_guard<std::mutex> hold(detail::concurrent_place_lock());
            if (c.live) {
                place* const p = static_cast<place*>(c.place);
                p->bound = nullptr;
                p->owner = nullptr;
            }
            c = detail::concurrent_cache{nullptr, nullptr, nullptr, false, true};
        }
    };

    static arena_options inner_options(const arena_options& options, source* from, bool withBuffer) {
        arena_options o = options;
        o.upstream = from;
        if (!withBuffer) {
            o.buffer = nullptr;
            o.buffer_size = 0;
        }
        return o;
    }
    static std::pmr::memory_resource* checked_upstream(const arena_options& options) {
        if (options.upstream == nullptr) {
            throw std::invalid_argument("bump_arenas::concurrent_arena: the upstream resource is null");
        }
        if (options.buffer == nullptr && options.buffer_size != 0) {
            throw std::invalid_argument("bump_arenas::concurrent_arena: a null buffer cannot hold bytes");
        }
        return options.upstream;
    }

    // The arena that a cache left invalid points at. Its region ends below its cursor, so that
    // every request misses, an empty one too, and goes to take_slow: nothing ever writes to it,
    // from however many threads. Never destroyed, so that it outlives every cache.
    static arena* empty_sentinel() {
        alignas(arena) static unsigned char storage[sizeof(arena)];
        static arena* const empty = [] {
            arena* const a = ::new (storage) arena();
            a->end_ = 0;
            return a;
        }();
        return empty;
    }

    // The common case inline: the cache names this arena, and the thread's arena has room (its
    // own fit, red zones included).
    template <bool Throws>
    void* take(std::size_t size, std::size_t alignment) noexcept(!Throws) {
        detail::concurrent_cache& c = detail::concurrent_thread_cache;
        if (__builtin_expect(c.owner == this, 1)) {
            return c.inner->take_or(size, alignment,
                                    [this, size, alignment] { return take_slow<Throws>(size, alignment); });
        }
        return take_slow<Throws>(size, alignment);
    }

    template <bool Throws>
    [[gnu::noinline]] void* take_slow(std::size_t size, std::size_t alignment) noexcept(!Throws) {
        detail::concurrent_cache& c = detail::concurrent_thread_cache;
        arena* const a = c.owner == this && c.live ? c.inner : bind();
        if (a == nullptr) {
            if constexpr (Throws) {
                arena::refuse();
            }
            return nullptr;
        }
        void* block = a->tryAllocBytes(size, alignment);
        if (block == nullptr && source_.limit != arena_options{}.byte_limit) {
            // The thread's next chunk did not fit under the limit: once more with a chunk cut
            // to what the limit leaves now, as the growing arena's last chunk is.
            const std::size_t held = source_.held.load(std::memory_order_relaxed);
            const std::size_t own = a->limit_;
            a->limit_ = a->held_ + (source_.limit > held ? source_.limit - held : 0);
            block = a->tryAllocBytes(size, alignment);
            a->limit_ = own;
        }
        if constexpr (Throws) {
            if (block == nullptr) {
                arena::refuse();
            }
        }
        return block;
    }

    arena* bind_or_refuse() {
        arena* const a = bind();
        if (a == nullptr) {
            arena::refuse();
        }
        return a;
    }

    // The calling thread's place in this arena: the one it had, else a free one, else a new
    // one from upstream (null when none can be had). The cache then points at it, unless the
    // thread is past its exit handler, when every call comes here.
    [[gnu::noinline]] arena* bind() noexcept {
        detail::concurrent_cache& c = detail::concurrent_thread_cache;
        if (!c.exited) {
            static thread_local thread_exit on_exit;
            static_cast<void>(on_exit);
        }
        {
            const std::lock_guard<std::mutex> hold(detail::concurrent_place_lock());
            if (place* const p = find(&c)) {
                return bind(c, p);
            }
        }
        void* const memory = source_.hold(sizeof(place), alignof(place));
        if (memory == nullptr) {
            return nullptr;
        }
        place* const p = ::new (memory) place(nullptr, options_);
        const std::lock_guard<std::mutex> hold(detail::concurrent_place_lock());
        p->next = first_.next;
        first_.next = p;
        return bind(c, p);
    }

    place* find(const void* me) noexcept {
        place* free = nullptr;
        for (place* p = &first_; p != nullptr; p = p->next) {
            if (p->owner == me) {
                return p;
            }
            if (p->owner == nullptr && free == nullptr) {
                free = p;
            }
        }
        return free;
    }

    // Under the lock.
    arena* bind(detail::concurrent_cache& c, place* p) noexcept {
        if (c.live) {
            static_cast<place*>(c.place)->bound = nullptr;
        }
        p->owner = &c;
        if (c.exited) {
            c.owner = nullptr;
            c.live = false;
            return &p->inner;
        }
        p->bound = &c;
        c.owner = this;
        c.inner = &p->inner;
        c.place = p;
        c.live = true;
        return &p->inner;
    }

    // Every cache that points into this arena is left invalid.
    void unbind_all() noexcept {
        arena* const empty = empty_sentinel();
        const std::lock_guard<std::mutex> hold(detail::concurrent_place_lock());
        for (place* p = &first_; p != nullptr; p = p->next) {
            if (p->bound != nullptr) {
                p->bound->inner = empty;
                p->bound->live = false;
                p->bound = nullptr;
            }
        }
    }

    // One thread's objects may refer to memory another thread took: every destructor runs
    // before any chunk goes back.
    void run_all_destructors() noexcept {
        for (place* p = &first_; p != nullptr; p = p->next) {
            p->inner.settle_if_pending();
            p->inner.run_destructors(nullptr);
        }
    }

    // Every place but the first goes back upstream, every chunk with it; the first is left
    // free, with its buffer.
    void drop_places() noexcept {
        unbind_all();
        run_all_destructors();
        for (place* p = first_.next; p != nullptr;) {
            place* const next = p->next;
            p->~place();
            source_.unhold(p, sizeof(place), alignof(place));
            p = next;
        }
        first_.next = nullptr;
        first_.owner = nullptr;
        first_.inner.release();
    }

    // The rest of a move from `other`, whose first arena this one already holds.
    void take_over(concurrent_arena& other) noexcept {
        other.unbind_all();
        first_.owner = other.first_.owner;
        first_.next = other.first_.next;
        other.first_.owner = nullptr;
        other.first_.next = nullptr;
        options_.upstream = &source_;
        source_.held.store(other.source_.held.load(std::memory_order_relaxed), std::memory_order_relaxed);
        other.source_.held.store(0, std::memory_order_relaxed);
        for (place* p = &first_; p != nullptr; p = p->next) {
            p->inner.upstream_ = &source_;
        }
    }

    source source_;
    place first_;            // the first thread's place, which holds the caller's buffer
    arena_options options_;  // for the further threads' arenas: no buffer, chunks from source_
};

}  // namespace bump_arenas
