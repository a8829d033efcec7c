#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

#include <cstddef>
#include <ostream>

namespace bump_arenas {

/// What a growing arena holds and has handed out, as arena::stats() reports it.
struct arena_stats {
    /// Bytes handed out since the arena was last empty, padding and its own records included.
    std::size_t bytes_allocated = 0;
    /// Bytes held: every chunk (headers and the kept spare included) and the caller's buffer.
    std::size_t bytes_reserved = 0;
    /// The most `bytes_allocated` has been since the arena was made, across resets.
    std::size_t peak_bytes_allocated = 0;
    /// Bytes the arena put between blocks where it sees them off its inline path: red zones,
    /// and the alignment gap before a block that opens a chunk.
    std::size_t padding_bytes = 0;
    /// Bytes at the ends of chunks left behind when the arena grew, never handed out.
    std::size_t tail_bytes = 0;
    /// Chunks held, the kept spare included, and the caller's buffer counted as one.
    std::size_t chunk_count = 0;
};

/// All six on one line, as `name=value` pairs.
inline std::ostream& operator<<(std::ostream& out, const arena_stats& s) {
    return out << "bytes_allocated=" << s.bytes_allocated << " bytes_reserved=" << s.bytes_reserved
               << " peak_bytes_allocated=" << s.peak_bytes_allocated << " padding_bytes=" << s.padding_bytes
               << " tail_bytes=" << s.tail_bytes << " chunk_count=" << s.chunk_count;
}

}  // namespace bump_arenas
