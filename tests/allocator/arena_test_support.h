#pragma once

// What the growing arenas' tests share: the three figures compared as one, a type that logs
// its destruction, and one whose constructor throws.
#include <cstddef>
#include <cstdint>
#include <limits>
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

}  // namespace arena_tests
