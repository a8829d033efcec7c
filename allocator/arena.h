#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

#include "arena_construct.h"
#include "arena_options.h"
#include "arena_poison.h"
#include "arena_stats.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

namespace bump_arenas {

class arena_scope;
class concurrent_arena;

/// A growing bump arena. Blocks are carved upward from the current chunk; when a request
/// does not fit, a new chunk is taken from the upstream resource, twice the size of the last
/// one up to a cap, and a request larger than the next chunk gets a chunk of its own while the
/// current chunk goes on serving small ones. Objects made by create() that need a destructor
/// get a record inside the arena's own memory, and their destructors run, newest first, when
/// the arena rewinds past them, resets, releases or is destroyed. Checkpoints nest.
/// \code
/// bump_arenas::arena a;                           // takes nothing until the first request
/// auto* name = a.create<std::string>("root");     // its destructor runs when the arena frees it
/// const bump_arenas::arena::mark m = a.checkpoint();
/// double* scratch = a.allocAligned<double>(1000);
/// a.rewind(m);                                    // scratch is freed, name stays
/// alignas(16) unsigned char stack[4096];          // a buffer of the caller's, no heap at all
/// bump_arenas::arena local(stack, sizeof stack, std::pmr::null_memory_resource());
/// \endcode
///
/// Everything lives in this header, so that AddressSanitizer poisoning is decided by the
/// caller's own build. Not thread-safe: use one arena per thread.
class arena {
    struct chunk;
    struct destructor_record;
    struct mark_record;

    // Everything but the cursor and the end of its region; one block, so that create can
    // save it in a few moves.
    struct state {
        chunk* current;  // null: the caller's buffer, or no memory at all
        chunk* head;     // newest chunk taken; later ones are returned on the way back
        chunk* spare;    // one free chunk kept for reuse
        destructor_record* destructors;
        mark_record* marks;
        // Bytes handed out, less the current region's first address (modulo 2^64): with the
        // cursor, bytes_allocated in one addition.
        std::uintptr_t base;
        std::size_t padding;  // see arena_stats::padding_bytes
    };
    // Where the arena stands: enough to come back to it.
    struct position {
        std::uintptr_t cursor;
        std::uintptr_t end;
        state s;
    };

public:
    /// A point in the arena's history, made by checkpoint() and used by rewind(). It refers
    /// to the arena's memory rather than to the arena object, so it survives a move of the
    /// arena. Copyable; a default-made mark belongs to no arena and every rewind refuses it.
    class mark {
    public:
        /// A mark of no arena.
        mark() noexcept = default;

    private:
        friend class arena;
        std::uintptr_t record = 0;
        std::uint64_t serial = 0;
        std::uint64_t owner = 0;    // the arena's identity; 0 for none
        std::uintptr_t before = 0;  // the cursor before the record, in the same region; the
                                    // cursor after it when the record is shared
        position at{};
    };

    /// An arena with the default options: 4 KiB first chunk, doubling up to 1 MiB, no limit,
    /// chunks from std::pmr::new_delete_resource(). Takes no memory until the first request.
    arena() : arena(arena_options{}) {}

    /// An arena with the given options; takes no memory until the first request that the
    /// caller's buffer (if any) cannot serve. Throws std::invalid_argument when `upstream` is
    /// null, or when `buffer` is null with a non-zero `buffer_size`.
    explicit arena(const arena_options& options)
        : cursor_(reinterpret_cast<std::uintptr_t>(nothing_)),
          end_(cursor_),
          upstream_(options.upstream),
          buffer_(static_cast<unsigned char*>(options.buffer)),
          buffer_size_(options.buffer_size),
          limit_(options.byte_limit),
          initial_(chunk_bytes(options.initial_chunk)),
          max_chunk_(chunk_bytes(options.max_chunk) < initial_ ? initial_ : chunk_bytes(options.max_chunk)),
          next_size_(initial_),
          red_zone_(detail::red_zone_bytes(options.red_zone)) {
        if (upstream_ == nullptr) {
            throw std::invalid_argument("bump_arenas::arena: the upstream resource is null");
        }
        if (buffer_ == nullptr && buffer_size_ != 0) {
            throw std::invalid_argument("bump_arenas::arena: a null buffer cannot hold bytes");
        }
        if (options.red_zone >= max_request) {
            throw std::invalid_argument("bump_arenas::arena: a red zone of 2^62 bytes or more");
        }
        if (buffer_size_ == 0) {
            buffer_ = nullptr;
        }
        if (buffer_ != nullptr) {
            BUMP_ARENA_POISON(buffer_, buffer_size_);
            enter_buffer();
        }
        s_.base = 0 - cursor_;
    }

    /// An arena that serves requests from the caller's `size` bytes at `buffer` first, and
    /// takes further chunks from `upstream` with the default sizes. With
    /// std::pmr::null_memory_resource() it never touches the heap. Throws
    /// std::invalid_argument as arena(const arena_options&) does.
    arena(void* buffer, std::size_t size, std::pmr::memory_resource* upstream = std::pmr::new_delete_resource())
        : arena(with_buffer(buffer, size, upstream)) {}

    /// Runs every destructor still owed, newest first, and returns every chunk upstream; the
    /// caller's buffer is given back addressable.
    ~arena() {
        release();
        BUMP_ARENA_UNPOISON(buffer_, buffer_size_);
    }

    /// Not copyable: one arena owns its chunks and the objects in them.
    arena(const arena&) = delete;
    /// Not copyable.
    arena& operator=(const arena&) = delete;

    /// Takes over `other`'s memory, objects, options and marks; `other` is left empty,
    /// without a buffer, and usable with its options.
    arena(arena&& other) noexcept { steal(other); }

    /// Frees everything this arena holds (as its destructor does), then takes over `other`
    /// as the move constructor does.
    arena& operator=(arena&& other) noexcept {
        if (this != &other) {
            release();
            BUMP_ARENA_UNPOISON(buffer_, buffer_size_);
            steal(other);
        }
        return *this;
    }

    /// `count` elements of T, aligned for T, uninitialised. Throws std::bad_alloc, with
    /// nothing changed, when the byte size overflows or no memory can be had. A count of 0
    /// returns a valid pointer that must not be read or written.
    template <typename T>
    T* allocAligned(std::size_t count) {
        std::size_t size;
        if (__builtin_mul_overflow(count, sizeof(T), &size)) {
            refuse();
        }
        return static_cast<T*>(take(size, alignof(T)));
    }

    /// `size` raw bytes aligned to `alignment`. Throws std::bad_alloc, with nothing changed,
    /// when `alignment` is not a power of two (0 included) or no memory can be had.
    void* allocBytes(std::size_t size, std::size_t alignment) {
        if (!power_of_two(alignment)) {
            refuse();
        }
        return take(size, alignment);
    }

    /// As allocBytes, but a refusal returns null instead of throwing.
    void* tryAllocBytes(std::size_t size, std::size_t alignment) noexcept {
        if (!power_of_two(alignment)) {
            return nullptr;
        }
        return take_or(size, alignment, [this, size, alignment] { return grow(size, alignment); });
    }

    /// One T built in place from `args` (braces when T has no matching constructor, so
    /// aggregates work). A T that is not trivially destructible is destroyed by the arena:
    /// at rewind past it, reset(), release() or the arena's end, newest first. Throws
    /// std::bad_alloc when no memory can be had. When the constructor throws, the exception
    /// passes and the arena is as before the call: whatever the constructor took from the
    /// arena is given back and its objects destroyed.
    template <typename T, typename... Args>
    T* create(Args&&... args) {
        constexpr bool nothrow = std::is_nothrow_constructible<T, Args&&...>::value;
        if constexpr (std::is_trivially_destructible<T>::value) {
            if constexpr (nothrow) {
                return detail::construct_at<T>(take(sizeof(T), alignof(T)), std::forward<Args>(args)...);
            } else {
                const position before = here();
                void* const block = take(sizeof(T), alignof(T));
                try {
                    return detail::construct_at<T>(block, std::forward<Args>(args)...);
                } catch (...) {
                    restore(before);
                    throw;
                }
            }
        } else {
            // Objects of one type made back to back share one record: the newest record's run
            // grows when this object lands right after its last one in the same region.
            constexpr std::size_t offset = object_offset<T>();
            destructor_record* const run = s_.destructors;
            const std::uintptr_t at = cursor_;
            // The end is read on its own: one 16-byte load of cursor and end stalls on the
            // 8-byte store the previous create made to the cursor (a failed store forwarding).
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (run != nullptr && run->destroy == &destroy_run<T> &&
                at == reinterpret_cast<std::uintptr_t>(run) + offset + run->word * sizeof(T) &&
                sizeof(T) <= end_ - at) {
                // Until a slow path runs, a constructor can move only the cursor and link
                // records, both known here; the first slow path it reaches fills `before`
                // with the rest.
                if (__builtin_expect(pending_ != nullptr, 0)) {
                    settle_pending();
                }
                position before;
                before.cursor = 0;
                pending_ = &before;
                cursor_ = at + sizeof(T);
                BUMP_ARENA_UNPOISON(reinterpret_cast<void*>(at), sizeof(T));
                T* object;
                if constexpr (nothrow) {
                    object = detail::construct_at<T>(reinterpret_cast<void*>(at), std::forward<Args>(args)...);
                } else {
                    try {
                        object = detail::construct_at<T>(reinterpret_cast<void*>(at), std::forward<Args>(args)...);
                    } catch (...) {
                        give_back_to(before, at, run);
                        throw;
                    }
                }
                pending_ = nullptr;
                if (__builtin_expect(s_.destructors == run, 1)) {
                    ++run->word;
                } else {
                    detach<T>(object, before, at, run);
                }
                return object;
            }
            // A new run: the record first, then the object at the next multiple of its
            // alignment.
            constexpr std::size_t alignment =
                alignof(T) > alignof(destructor_record) ? alignof(T) : alignof(destructor_record);
            T* object;
            unsigned char* block;
            if constexpr (nothrow) {
                block = static_cast<unsigned char*>(take(offset + sizeof(T), alignment));
                object = detail::construct_at<T>(block + offset, std::forward<Args>(args)...);
            } else {
                const position before = here();
                block = static_cast<unsigned char*>(take(offset + sizeof(T), alignment));
                try {
                    object = detail::construct_at<T>(block + offset, std::forward<Args>(args)...);
                } catch (...) {
                    restore(before);
                    throw;
                }
            }
            // Linked only once built: a failed constructor leaves no record behind.
            s_.destructors = ::new (block) destructor_record{s_.destructors, &destroy_run<T>, 1};
            return object;
        }
    }

    /// The arena's present point, to come back to with rewind(). Takes a 16-byte record of the
    /// arena (which tells a live mark from a stale one), so it may take a chunk and throw
    /// std::bad_alloc like any request; marks made at one point share one record, so a loop
    /// that takes a checkpoint and rewinds to it takes nothing after its first round.
    mark checkpoint() {
        settle_if_pending();
        mark m;
        if (cursor_ == share_cursor_ && s_.marks == share_) {
            m.record = reinterpret_cast<std::uintptr_t>(s_.marks);
            m.serial = s_.marks->serial;
            m.owner = id_;
            m.before = cursor_;
            m.at = here();
            return m;
        }
        if (id_ == 0) {
            id_ = next_id_.fetch_add(1, std::memory_order_relaxed);
        }
        const std::uintptr_t before = cursor_;
        const chunk* const region = s_.current;
        void* const block = take(sizeof(mark_record), alignof(mark_record));
        s_.marks = ::new (block) mark_record{s_.marks, ++serial_};
        share_ = s_.marks;
        share_cursor_ = cursor_;
        m.record = reinterpret_cast<std::uintptr_t>(s_.marks);
        m.serial = serial_;
        m.owner = id_;
        m.before = s_.current == region ? before : m.record;
        m.at = here();
        return m;
    }

    /// Frees everything allocated after `m`: destructors of objects created since run,
    /// newest first; chunks taken since go back upstream, but the largest is kept for reuse.
    /// `m` stays usable, and so do marks taken before it and at its point; marks taken after
    /// it become stale. Throws std::invalid_argument, changing nothing, when `m` is stale (the
    /// arena was rewound or reset past it) or belongs to another arena, this one before a move
    /// included.
    void rewind(const mark& m) {
        if (!rewind_to(m, false)) {
            throw std::invalid_argument("bump_arenas::arena::rewind: the arena was rewound or reset past this mark");
        }
    }

    /// Frees everything: all destructors run, newest first, and every mark becomes stale.
    /// The caller's buffer and the largest chunk are kept for reuse; other chunks go back.
    void reset() noexcept {
        settle_if_pending();
        fold_peak();
        run_destructors(nullptr);
        s_.marks = nullptr;
        unshare();
        chunk* keep = s_.spare;
        for (chunk* c = s_.head; c != nullptr;) {
            chunk* const older = c->prev;
            if (keep == nullptr || c->size > keep->size) {
                std::swap(keep, c);
            }
            if (c != nullptr) {
                return_chunk(c);
            }
            c = older;
        }
        s_.head = nullptr;
        s_.spare = nullptr;
        s_.padding = 0;
        if (buffer_ != nullptr) {
            BUMP_ARENA_POISON(buffer_, buffer_size_);
            enter_buffer();
            s_.spare = keep;
        } else if (keep != nullptr) {
            keep->prev = nullptr;
            s_.head = keep;
            enter(keep);
        } else {
            enter_nothing();
        }
        s_.base = 0 - cursor_;
        if (keep != nullptr) {
            BUMP_ARENA_POISON(reinterpret_cast<void*>(begin(keep)), keep->size - sizeof(chunk));
        }
    }

    /// Frees everything, as reset() does, and returns every chunk upstream; the caller's
    /// buffer is kept and reused. Chunk sizes start again from the initial one.
    void release() noexcept {
        settle_if_pending();
        fold_peak();
        run_destructors(nullptr);
        s_.marks = nullptr;
        unshare();
        for (chunk* c = s_.head; c != nullptr;) {
            chunk* const older = c->prev;
            return_chunk(c);
            c = older;
        }
        if (s_.spare != nullptr) {
            return_chunk(s_.spare);
        }
        s_.head = nullptr;
        s_.spare = nullptr;
        s_.padding = 0;
        next_size_ = initial_;
        if (buffer_ != nullptr) {
            BUMP_ARENA_POISON(buffer_, buffer_size_);
            enter_buffer();
        } else {
            enter_nothing();
        }
        s_.base = 0 - cursor_;
    }

    /// Bytes handed out since the arena was last empty, padding and the arena's own records
    /// included.
    std::size_t bytes_allocated() const noexcept { return s_.base + cursor_; }

    /// Bytes of memory held: every chunk (headers and the kept spare included) and the
    /// caller's buffer.
    std::size_t bytes_reserved() const noexcept { return held_ + buffer_size_; }

    /// Chunks held: those taken from upstream (the kept spare included) and the caller's
    /// buffer.
    std::size_t chunk_count() const noexcept { return chunks_ + (buffer_ != nullptr ? 1 : 0); }

    /// The resource chunks come from.
    std::pmr::memory_resource* upstream() const noexcept { return upstream_; }

    /// The block `p` of `old_size` bytes resized to `new_size`. The newest block grows or
    /// shrinks in place when its chunk has room and `p` is aligned to `alignment`: `p` comes
    /// back. Otherwise (an older block always) a new block aligned to `alignment` gets the old
    /// bytes, as many as fit, and the old block stays where it is, but for a newest block left
    /// at the end of the current chunk, which is given back. Null, with nothing changed, where
    /// tryAllocBytes would refuse. `p` must be a block of allocBytes, tryAllocBytes,
    /// allocAligned, copy, copy_n or resize that is still live, with its size; never an
    /// object made by create.
    void* resize(void* p, std::size_t old_size, std::size_t new_size,
                 std::size_t alignment = alignof(std::max_align_t)) noexcept {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
        if (__builtin_expect(after(at + old_size) == cursor_ && fits_from(at, new_size) && power_of_two(alignment) &&
                                 (at & (alignment - 1)) == 0,
                             1)) {
            if (new_size < old_size) {
                fold_peak();
                BUMP_ARENA_POISON(reinterpret_cast<void*>(at + new_size), old_size - new_size);
            } else {
                BUMP_ARENA_UNPOISON(reinterpret_cast<void*>(at + old_size), new_size - old_size);
            }
            const std::uintptr_t next = after(at + new_size);
            if constexpr (detail::red_zones) {
                s_.padding = s_.padding - (cursor_ - (at + old_size)) + (next - (at + new_size));
            }
            cursor_ = next;
            return p;
        }
        return move_block(p, old_size, new_size, alignment);
    }

    /// Gives the newest block back: the cursor returns to `p`, and the next request may get
    /// the same bytes. Any other block (an older one, or `p` with another size) is left as it
    /// is. `p` and `size` as for resize.
    void give_back(void* p, std::size_t size) noexcept {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
        if (after(at + size) == cursor_) {
            take_back(at, size);
        }
    }

    /// A copy of `text` in the arena, followed by a NUL that the view does not count. Throws
    /// std::bad_alloc, with nothing changed, when no memory can be had.
    std::string_view copy(std::string_view text) {
        char* const block = static_cast<char*>(take(text.size() + 1, 1));
        if (!text.empty()) {
            std::memcpy(block, text.data(), text.size());
        }
        block[text.size()] = '\0';
        return std::string_view(block, text.size());
    }

    /// A copy of the `count` elements at `from`, aligned for T. Throws std::bad_alloc, with
    /// nothing changed, as allocAligned does.
    template <typename T>
    T* copy_n(const T* from, std::size_t count) {
        static_assert(std::is_trivially_copyable<T>::value, "bump_arenas::arena::copy_n: T must be trivially copyable");
        T* const block = allocAligned<T>(count);
        if (count != 0) {
            std::memcpy(block, from, count * sizeof(T));
        }
        return block;
    }

    /// Whether `p` lies in memory the arena holds: the caller's buffer or a chunk, the kept
    /// spare included (so a block freed by a rewind may still be owned). One step per chunk.
    bool owns(const void* p) const noexcept {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
        const auto inside = [at](const chunk* c) { return at >= begin(c) && at < end(c); };
        if (buffer_ != nullptr && at >= reinterpret_cast<std::uintptr_t>(buffer_) &&
            at - reinterpret_cast<std::uintptr_t>(buffer_) < buffer_size_) {
            return true;
        }
        for (const chunk* c = s_.head; c != nullptr; c = c->prev) {
            if (inside(c)) {
                return true;
            }
        }
        return s_.spare != nullptr && inside(s_.spare);
    }

    /// The most bytes held from upstream at once (arena_options::byte_limit).
    std::size_t byte_limit() const noexcept { return limit_; }

    /// A new limit, from the next chunk on. A limit below what is held frees nothing: it
    /// refuses further chunks until enough is given back (the kept spare is given up first
    /// when that makes room).
    void set_byte_limit(std::size_t limit) noexcept { limit_ = limit; }

    /// Every figure at once; one step per chunk held.
    arena_stats stats() const noexcept {
        arena_stats s;
        s.bytes_allocated = bytes_allocated();
        s.bytes_reserved = bytes_reserved();
        s.peak_bytes_allocated = peak_ > bytes_allocated() ? peak_ : bytes_allocated();
        s.padding_bytes = s_.padding;
        s.chunk_count = chunk_count();
        // What the regions left behind span, less what was handed out from them.
        std::size_t left = buffer_ != nullptr && s_.current != nullptr ? buffer_size_ : 0;
        for (const chunk* c = s_.head; c != nullptr; c = c->prev) {
            if (c != s_.current) {
                left += c->size - sizeof(chunk);
            }
        }
        s.tail_bytes = left - (s_.base + region_begin());
        return s;
    }

private:
    friend class arena_scope;
    friend class concurrent_arena;  // one of these per thread, behind a thread-local cache

    struct chunk {
        chunk* prev;
        std::size_t size;  // header included
    };
    // A run of `word` objects of one type right after the record, or (destroy_detached) one
    // object anywhere, at address `word`.
    struct destructor_record {
        destructor_record* prev;
        void (*destroy)(destructor_record*) noexcept;
        std::uintptr_t word;
    };
    struct mark_record {
        mark_record* prev;
        std::uint64_t serial;
    };

    static_assert(sizeof(void*) == 8, "sizes and addresses are 64-bit");
    static constexpr std::size_t chunk_alignment = alignof(std::max_align_t);
    static_assert(sizeof(chunk) % chunk_alignment == 0, "a chunk's first block starts aligned");
    // Sizes and alignments from here on are refused outright. x86-64 user addresses stay below
    // 2^57, so below this bound a cursor plus a size, an alignment and a red zone cannot wrap.
    static constexpr std::size_t max_request = std::size_t{1} << 62;
    static constexpr std::size_t min_chunk = 64;

    static bool power_of_two(std::size_t n) noexcept { return (n ^ (n - 1)) > n - 1; }
    static std::uintptr_t align_up(std::uintptr_t p, std::size_t alignment) noexcept {
        return (p + (alignment - 1)) & ~(alignment - 1);
    }
    static std::size_t chunk_bytes(std::size_t size) noexcept {
        if (size < min_chunk) {
            return min_chunk;
        }
        return size > max_request ? max_request : align_up(size, chunk_alignment);
    }
    static std::uintptr_t begin(const chunk* c) noexcept { return reinterpret_cast<std::uintptr_t>(c) + sizeof(chunk); }
    static std::uintptr_t end(const chunk* c) noexcept { return reinterpret_cast<std::uintptr_t>(c) + c->size; }

    template <typename T>
    static constexpr std::size_t object_offset() {
        return (sizeof(destructor_record) + alignof(T) - 1) / alignof(T) * alignof(T);
    }
    // Newest first within the run too.
    template <typename T>
    static void destroy_run(destructor_record* record) noexcept {
        T* const first = reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(record) + object_offset<T>());
        for (std::uintptr_t i = record->word; i != 0; --i) {
            std::launder(first + (i - 1))->~T();
        }
    }
    template <typename T>
    static void destroy_detached(destructor_record* record) noexcept {
        std::launder(reinterpret_cast<T*>(record->word))->~T();
    }

    // An object built at the end of a run after its constructor linked records of its own:
    // it gets a record of its own, so that it still goes first. If none can be had, the
    // object is destroyed and the arena put back as it was before the create.
    template <typename T>
    [[gnu::noinline]] void detach(T* object, position& before, std::uintptr_t at, destructor_record* run) {
        void* const block = tryAllocBytes(sizeof(destructor_record), alignof(destructor_record));
        if (block == nullptr) {
            object->~T();
            give_back_to(before, at, run);
            refuse();
        }
        s_.destructors = ::new (block)
            destructor_record{s_.destructors, &destroy_detached<T>, reinterpret_cast<std::uintptr_t>(object)};
    }

    static arena_options with_buffer(void* buffer, std::size_t size, std::pmr::memory_resource* upstream) {
        arena_options options;
        options.buffer = buffer;
        options.buffer_size = size;
        options.upstream = upstream;
        return options;
    }

    // Where the cursor goes after a block ending at `end`: past its red zone, in a build that
    // has them.
    std::uintptr_t after(std::uintptr_t end) const noexcept {
        if constexpr (detail::red_zones) {
            return detail::after_red_zone(end, red_zone_);
        } else {
            return end;
        }
    }
    // Whether a block of `size` bytes at `at`, in the current region, fits with its red zone.
    bool fits_from(std::uintptr_t at, std::size_t size) const noexcept {
        if constexpr (detail::red_zones) {
            return size <= end_ - at && after(at + size) <= end_;
        } else {
            return size <= end_ - at;
        }
    }
    void count_red_zone([[maybe_unused]] std::uintptr_t end, [[maybe_unused]] std::uintptr_t next) noexcept {
        if constexpr (detail::red_zones) {
            s_.padding += next - end;
        }
    }

    // The peak is kept off the allocation paths: bytes allocated only fall when the cursor
    // moves back or the region changes, and each of those folds the present figure in first.
    void fold_peak() noexcept {
        const std::size_t now = bytes_allocated();
        peak_ = now > peak_ ? now : peak_;
    }
    // No checkpoint may share a record until the next one makes it.
    void unshare() noexcept {
        share_ = nullptr;
        share_cursor_ = 0;
    }

    // give_back's block, known to be the newest: out of line, so that the test is all a
    // container's deallocate adds where it inlines.
    [[gnu::noinline]] void take_back(std::uintptr_t at, std::size_t size) noexcept {
        fold_peak();
        BUMP_ARENA_POISON(reinterpret_cast<void*>(at), size);
        if constexpr (detail::red_zones) {
            s_.padding -= cursor_ - (at + size);
        }
        cursor_ = at;
    }

    // resize's other case: a new block, the old bytes copied.
    [[gnu::noinline]] void* move_block(void* p, std::size_t old_size, std::size_t new_size,
                                       std::size_t alignment) noexcept {
        void* const block = tryAllocBytes(new_size, alignment);
        if (block == nullptr) {
            return nullptr;
        }
        const std::size_t kept = old_size < new_size ? old_size : new_size;
        if (kept != 0) {
            std::memcpy(block, p, kept);
        }
        give_back(p, old_size);
        return block;
    }

    // The common case inline: one comparison and the cursor's move; `miss` (out of line) for
    // everything else. The red zone, in a build that has them, moves the cursor further.
    template <typename Miss>
    void* take_or(std::size_t size, std::size_t alignment, Miss&& miss) {
        const std::uintptr_t block = align_up(cursor_, alignment);
        const std::uintptr_t next = after(block + size);
        // The bound only keeps the sum from wrapping: no region reaches 2^62 bytes, so a request
        // of exactly 2^62 goes on to grow(), which refuses it.
        if (__builtin_expect(size <= max_request && next <= end_, 1)) {
            count_red_zone(block + size, next);
            cursor_ = next;
            BUMP_ARENA_UNPOISON(reinterpret_cast<void*>(block), size);
            return reinterpret_cast<void*>(block);
        }
        return miss();
    }
    void* take(std::size_t size, std::size_t alignment) {
        return take_or(size, alignment, [this, size, alignment] { return grow_or_refuse(size, alignment); });
    }

    [[noreturn, gnu::cold, gnu::noinline]] static void refuse() { throw std::bad_alloc(); }

    [[gnu::noinline]] void* grow_or_refuse(std::size_t size, std::size_t alignment) {
        void* const block = grow(size, alignment);
        if (block == nullptr) {
            refuse();
        }
        return block;
    }

    // A request the current region cannot serve: a chunk of its own when it is larger than
    // the next chunk would be, else a new current chunk (the kept spare when it is large
    // enough). Null, with nothing changed, when no memory can be had.
    [[gnu::noinline]] void* grow(std::size_t size, std::size_t alignment) noexcept {
        settle_if_pending();
        if (size >= max_request || alignment >= max_request) {
            return nullptr;
        }
        const std::size_t padding = alignment > chunk_alignment ? alignment - chunk_alignment : 0;
        // A block at a chunk's start is aligned to at least a granule, so its red zone ends
        // after(size) bytes on.
        const std::size_t needed = align_up(sizeof(chunk) + padding + after(size), chunk_alignment);
        chunk* c = nullptr;
        bool becomes_current = true;
        if (s_.spare != nullptr && s_.spare->size >= needed) {
            c = s_.spare;
            s_.spare = nullptr;
        } else if (needed > next_size_) {
            c = take_chunk(needed, needed);
            becomes_current = false;
        } else {
            c = take_chunk(next_size_, needed);
            if (c != nullptr) {
                next_size_ = next_size_ > max_chunk_ / 2 ? max_chunk_ : 2 * next_size_;
            }
        }
        if (c == nullptr) {
            return nullptr;
        }
        fold_peak();
        unshare();
        c->prev = s_.head;
        s_.head = c;
        const std::uintptr_t block = align_up(begin(c), alignment);
        const std::uintptr_t next = after(block + size);
        s_.padding += (block - begin(c)) + (next - (block + size));
        if (becomes_current) {
            s_.base += cursor_ - begin(c);
            enter(c);
            cursor_ = next;
        } else {
            s_.base += next - begin(c);
        }
        BUMP_ARENA_UNPOISON(reinterpret_cast<void*>(block), size);
        return reinterpret_cast<void*>(block);
    }

    // A chunk of `want` bytes from upstream, or fewer (but at least `needed`) when the limit
    // leaves less. The kept spare is given up first if that makes room. Null on refusal.
    chunk* take_chunk(std::size_t want, std::size_t needed) noexcept {
        // Its refusal would be a throw, and a throw takes its exception object from the heap.
        if (upstream_ == std::pmr::null_memory_resource()) {
            return nullptr;
        }
        std::size_t room = limit_ > held_ ? limit_ - held_ : 0;
        if (needed > room) {
            // A limit set below what is held leaves no room even without the spare.
            const std::size_t without = held_ - (s_.spare != nullptr ? s_.spare->size : 0);
            if (s_.spare == nullptr || limit_ <= without || needed > limit_ - without) {
                return nullptr;
            }
            return_chunk(s_.spare);
            s_.spare = nullptr;
            room = limit_ - held_;
        }
        if (want > room) {
            want = room / chunk_alignment * chunk_alignment;
        }
        void* memory;
        try {
            memory = upstream_->allocate(want, chunk_alignment);
        } catch (...) {
            return nullptr;
        }
        if (memory == nullptr) {
            return nullptr;
        }
        chunk* const c = ::new (memory) chunk{nullptr, want};
        held_ += want;
        ++chunks_;
        BUMP_ARENA_POISON(reinterpret_cast<void*>(begin(c)), want - sizeof(chunk));
        return c;
    }

    void return_chunk(chunk* c) noexcept {
        const std::size_t size = c->size;
        BUMP_ARENA_UNPOISON(reinterpret_cast<void*>(begin(c)), size - sizeof(chunk));
        held_ -= size;
        --chunks_;
        upstream_->deallocate(c, size, chunk_alignment);
    }

    void enter(chunk* c) noexcept {
        s_.current = c;
        cursor_ = begin(c);
        end_ = end(c);
    }
    void enter_buffer() noexcept {
        s_.current = nullptr;
        cursor_ = reinterpret_cast<std::uintptr_t>(buffer_);
        end_ = cursor_ + buffer_size_;
    }
    void enter_nothing() noexcept {
        s_.current = nullptr;
        cursor_ = reinterpret_cast<std::uintptr_t>(nothing_);
        end_ = cursor_;
    }
    std::uintptr_t region_begin() const noexcept {
        if (s_.current != nullptr) {
            return begin(s_.current);
        }
        return buffer_ != nullptr ? reinterpret_cast<std::uintptr_t>(buffer_) : cursor_;
    }

    // A create growing a run in the middle of its constructor: its saved position gets
    // everything but the cursor and the destructor list, which it knows.
    [[gnu::noinline]] void settle_pending() noexcept {
        position* const p = pending_;
        pending_ = nullptr;
        p->cursor = 1;
        p->end = end_;
        p->s = s_;
    }
    void settle_if_pending() noexcept {
        if (pending_ != nullptr) {
            settle_pending();
        }
    }

    // Back to where a create growing a run stood at `at` with `run` newest: when no slow path
    // ran since, only the cursor moved and records were linked.
    [[gnu::noinline]] void give_back_to(position& before, std::uintptr_t at, destructor_record* run) noexcept {
        if (pending_ == &before) {
            pending_ = nullptr;
        }
        if (before.cursor == 0) {
            run_destructors(run);
            BUMP_ARENA_POISON(reinterpret_cast<void*>(at), cursor_ - at);
            cursor_ = at;
        } else {
            before.cursor = at;
            before.s.destructors = run;
            restore(before);
        }
    }

    // The destructor list's head is read on its own: the 16-byte loads of a block copy that
    // take it together with its neighbour stall on the 8-byte store the previous create made
    // to it (a failed store forwarding), which cost a create a third of its time.
    position here() const noexcept {
        position p{cursor_, end_, state{s_.current, s_.head, s_.spare, nullptr, s_.marks, s_.base, s_.padding}};
        std::atomic_signal_fence(std::memory_order_seq_cst);
        p.s.destructors = s_.destructors;
        return p;
    }

    void run_destructors(const destructor_record* until) noexcept {
        while (s_.destructors != until) {
            destructor_record* const record = s_.destructors;
            s_.destructors = record->prev;
            record->destroy(record);
        }
    }

    // Back to `to`: destructors since run, chunks since returned (the largest kept as the
    // spare), and the freed bytes poisoned. The live marks become `marks`.
    void unwind(const position& to, mark_record* marks) noexcept {
        run_destructors(to.s.destructors);
        while (s_.head != to.s.head) {
            chunk* c = s_.head;
            s_.head = c->prev;
            if (s_.spare == nullptr || c->size > s_.spare->size) {
                std::swap(s_.spare, c);
            }
            if (c != nullptr) {
                return_chunk(c);
            }
        }
        if (s_.spare != nullptr) {
            BUMP_ARENA_POISON(reinterpret_cast<void*>(begin(s_.spare)), s_.spare->size - sizeof(chunk));
        }
        chunk* const spare = s_.spare;
        settle(to);
        s_.spare = spare;
        s_.marks = marks;
    }

    // After a constructor threw: as unwind, but the spare is the one held before the call, so
    // that every figure is as it was.
    void restore(const position& to) noexcept {
        settle_if_pending();
        run_destructors(to.s.destructors);
        bool spareKept = s_.spare == to.s.spare;
        while (s_.head != to.s.head) {
            chunk* const c = s_.head;
            s_.head = c->prev;
            if (c == to.s.spare) {
                BUMP_ARENA_POISON(reinterpret_cast<void*>(begin(c)), c->size - sizeof(chunk));
                spareKept = true;
            } else {
                return_chunk(c);
            }
        }
        // A chunk a rewind inside the constructor kept goes back; a spare the limit made the
        // call give back is gone for good.
        if (s_.spare != nullptr && s_.spare != to.s.spare) {
            return_chunk(s_.spare);
        }
        settle(to);
        if (!spareKept) {
            s_.spare = nullptr;
        }
    }

    void settle(const position& to) noexcept {
        fold_peak();
        BUMP_ARENA_POISON(reinterpret_cast<void*>(to.cursor), to.end - to.cursor);
        cursor_ = to.cursor;
        end_ = to.end;
        s_ = to.s;
    }

    // A mark is live when its record is still on the list of live marks with the serial it
    // was made with; the list is walked by address only, so a stale mark is never followed.
    // With `drop`, the mark's own record goes too (a scope's end: its mark dies with it).
    bool rewind_to(const mark& m, bool drop) noexcept {
        settle_if_pending();
        // An arena without an identity has no marks, so a mark of none is refused below.
        if (m.owner != id_) {
            return false;
        }
        mark_record* record = s_.marks;
        while (record != nullptr && reinterpret_cast<std::uintptr_t>(record) != m.record) {
            record = record->prev;
        }
        if (record == nullptr || record->serial != m.serial) {
            return false;
        }
        // A scope whose mark shares its record with an older mark keeps the record for it.
        if (drop && m.before != m.at.cursor) {
            unwind(m.at, record->prev);
            BUMP_ARENA_POISON(reinterpret_cast<void*>(m.before), m.at.cursor - m.before);
            s_.padding -= m.at.cursor - (m.record + sizeof(mark_record));
            cursor_ = m.before;
            unshare();
        } else {
            unwind(m.at, record);
            share_ = record;
            share_cursor_ = m.at.cursor;
        }
        return true;
    }

    void steal(arena& other) noexcept {
        other.settle_if_pending();
        cursor_ = other.cursor_;
        end_ = other.end_;
        s_ = other.s_;
        held_ = other.held_;
        chunks_ = other.chunks_;
        serial_ = other.serial_;
        upstream_ = other.upstream_;
        buffer_ = other.buffer_;
        buffer_size_ = other.buffer_size_;
        limit_ = other.limit_;
        initial_ = other.initial_;
        max_chunk_ = other.max_chunk_;
        next_size_ = other.next_size_;
        red_zone_ = other.red_zone_;
        id_ = other.id_;
        share_ = other.share_;
        share_cursor_ = other.share_cursor_;
        peak_ = other.peak_;
        other.forget();
    }

    // Leaves the arena empty, holding nothing, with its options: what a move leaves behind.
    void forget() noexcept {
        pending_ = nullptr;
        s_.current = nullptr;
        s_.head = nullptr;
        s_.spare = nullptr;
        s_.destructors = nullptr;
        s_.marks = nullptr;
        s_.padding = 0;
        held_ = 0;
        chunks_ = 0;
        id_ = 0;
        unshare();
        peak_ = 0;
        buffer_ = nullptr;
        buffer_size_ = 0;
        next_size_ = initial_;
        enter_nothing();
        s_.base = 0 - cursor_;
    }

    // The region of an arena that holds nothing: zero bytes, so every request but an empty
    // one goes to grow().
    alignas(chunk_alignment) static inline unsigned char nothing_[1] = {};

    // The fast path's two fields first.
    std::uintptr_t cursor_ = 0;
    std::uintptr_t end_ = 0;
    state s_{};
    std::size_t held_ = 0;  // bytes of chunks held from upstream, the spare included
    std::size_t chunks_ = 0;
    std::uint64_t serial_ = 0;
    std::pmr::memory_resource* upstream_ = nullptr;
    unsigned char* buffer_ = nullptr;
    std::size_t buffer_size_ = 0;
    std::size_t limit_ = 0;
    std::size_t initial_ = 0;
    std::size_t max_chunk_ = 0;
    std::size_t next_size_ = 0;
    position* pending_ = nullptr;  // see settle_pending
    std::size_t red_zone_ = 0;     // from detail::red_zone_bytes: 0 in a build that does not poison
    std::uint64_t id_ = 0;         // tells this arena's marks from others'; taken at the first checkpoint
    // The newest mark record while the cursor stands right after it with nothing taken since:
    // a checkpoint there shares it. A cursor of 0 (none is) when there is none.
    mark_record* share_ = nullptr;
    std::uintptr_t share_cursor_ = 0;
    std::size_t peak_ = 0;  // the most bytes allocated up to the last fold_peak

    static inline std::atomic<std::uint64_t> next_id_{1};
};

}  // namespace bump_arenas
