#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The cases of bump_peers: one workload on one allocator at one N. A case makes its state
// (the arena, the heap, the pool) once for its N, outside every count and timed loop, and
// then runs passes: one pass is the whole workload at N, filled and dropped.
namespace peers {

class Pass {
public:
    virtual ~Pass() = default;
    virtual void run() = 0;
};

template <typename F>
class PassOf final : public Pass {
public:
    explicit PassOf(F f) : body(std::move(f)) {}
    void run() override { body(); }

private:
    F body;
};

// The lambda owns the case's state (move-only captures allowed).
template <typename F>
std::unique_ptr<Pass> makePass(F f) {
    return std::make_unique<PassOf<F>>(std::move(f));
}

struct Case {
    std::string workload;  // blocks, tree, request, vector, list, unordered_map, map
    std::string peer;      // the allocator, as the tables name it
    std::vector<std::int64_t> sizes;
    std::function<std::unique_ptr<Pass>(std::int64_t)> make;
};
std::vector<Case>& Cases();

// Every workload at 10^3, 10^5 and 10^7.
const std::vector<std::int64_t>& FullSizes();

// The sizes of the mixed small blocks, 8 to 64 bytes, from a fixed linear congruential
// sequence: every allocator gets the same blocks in the same order, on every run. Made at
// compile time, so that reading one is a load and no call.
constexpr std::size_t blockSizeCount = 4096;
constexpr std::array<std::uint8_t, blockSizeCount> makeBlockSizes() {
    std::array<std::uint8_t, blockSizeCount> made{};
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < blockSizeCount; ++i) {
        state = state * 1664525u + 1013904223u;
        made[i] = static_cast<std::uint8_t>(8 + (state >> 16) % 57);
    }
    return made;
}
inline constexpr std::array<std::uint8_t, blockSizeCount> blockSizes = makeBlockSizes();
inline std::size_t blockSize(std::int64_t i) {
    return blockSizes[static_cast<std::size_t>(i) & (blockSizeCount - 1)];
}

// Blocks per request in the request-scoped workload, whose N counts blocks.
constexpr std::int64_t blocksPerRequest = 100;

void RegisterBlockCases();      // (a) mixed small blocks, then a reset; and (c) request-scoped
void RegisterTreeCases();       // (b) an expression tree with a std::string in every node
void RegisterContainerCases();  // (d) standard containers through each allocator's adaptor

}  // namespace peers
