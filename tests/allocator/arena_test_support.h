#pragma once

// What the growing arenas' tests share: the three figures compared as one, a type that logs
// its destruction, and one whose constructor throws.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace arena_tests {

constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();

inline std::uintptr_t address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// Appends its id to a log when destroyed, so that order and count can be checked.
struct Tracked {
    Tracked(std::vector<int>& log, int id) : log(&log), id(id) {}
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    ~Tracked() { log->push_back(id); }
    std::vector<int>* log;
    int id;
};

struct Throws {
    explicit Throws(int) { throw std::runtime_error("constructor"); }
};

// An arena's three figures, compared as one.
struct Figures {
    std::size_t allocated, reserved, chunks;
    bool operator==(const Figures& o) const {
        return allocated == o.allocated && reserved == o.reserved && chunks == o.chunks;
    }
};
template <typename Arena>
Figures figures(const Arena& a) {
    return Figures{a.bytes_allocated(), a.bytes_reserved(), a.chunk_count()};
}
inline void PrintTo(const Figures& f, std::ostream* out) {
    *out << "{allocated " << f.allocated << ", reserved " << f.reserved << ", chunks " << f.chunks << "}";
}

// Every request either growing arena must refuse (a bad alignment, an overflowing or too large
// size or alignment, one past the byte limit of 4096), each refused with nothing changed.
template <typename Arena>
void ExpectRefusalsChangeNothing(Arena& a) {
    const Figures before = figures(a);
    struct Request {
        std::size_t size, alignment;
    };
    const Request refused[] = {{8, 0},
                               {8, 3},
                               {8, 48},
                               {kMax, 1},
                               {kMax - 15, 16},
                               {1, kMax / 2 + 1},
                               {std::size_t{1} << 62, 1},
                               {5000, 8},
                               {8, std::size_t{1} << 40}};
    for (const Request& r : refused) {
        EXPECT_THROW(a.allocBytes(r.size, r.alignment), std::bad_alloc) << r.size << " at " << r.alignment;
        EXPECT_EQ(a.tryAllocBytes(r.size, r.alignment), nullptr);
        EXPECT_EQ(figures(a), before);
    }
    EXPECT_THROW(a.template allocAligned<double>(kMax / 4), std::bad_alloc);
    EXPECT_EQ(figures(a), before);
}

}  // namespace arena_tests
