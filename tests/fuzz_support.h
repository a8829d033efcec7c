#pragma once

#include <cstddef>
#include <cstdint>

// What every fuzzer here shares: a trap on a broken rule (libFuzzer keeps the input), and a
// reader that hands out a fuzz input byte by byte, zeros once it is used up.
namespace fuzz {

inline void check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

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
    std::uint64_t word() {
        std::uint64_t big = 0;
        for (int i = 0; i < 8; ++i) {
            big = (big << 8) | byte();
        }
        return big;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
};

}  // namespace fuzz
