#pragma once

// The expression tree of workload (b), shared by its single-thread cases and the threads
// workload: N nodes, each holding a std::string name.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace peers {

struct Node {
    Node(const std::string& name, Node* left, Node* right, Node* previous)
        : name(name), left(left), right(right), previous(previous) {}
    std::string name;
    Node* left;
    Node* right;
    Node* previous;  // the node made before this one, for the walk of the hand-made drop
    double value = 0;
};

// Short names (the string keeps them in place): the cost measured is the node's, not a
// second heap block per node.
inline const std::array<std::string, 1024>& names() {
    static const std::array<std::string, 1024> table = [] {
        std::array<std::string, 1024> made;
        for (std::size_t i = 0; i < made.size(); ++i) {
            made[i] = (i % 2 == 0 ? "x" : "sum") + std::to_string(i);
        }
        return made;
    }();
    return table;
}

// Builds the tree: leaves at odd i, and at even i an operator over the tree so far and the
// newest leaf. `make(name, left, right, previous)` places one node; returns the newest.
template <typename Make>
Node* build(std::int64_t n, Make&& make) {
    const auto& table = names();
    Node* root = make(table[0], nullptr, nullptr, nullptr);
    Node* newest = root;
    Node* leaf = nullptr;
    for (std::int64_t i = 1; i < n; ++i) {
        const std::string& name = table[static_cast<std::size_t>(i) & (table.size() - 1)];
        if (i % 2 == 1) {
            leaf = make(name, nullptr, nullptr, newest);
            newest = leaf;
        } else {
            root = make(name, root, leaf, newest);
            newest = root;
        }
    }
    benchmark::DoNotOptimize(root);
    return newest;
}

// The hand-made drop: every destructor, newest first, and `give(node)` after each.
template <typename Give>
void destroyAll(Node* newest, Give&& give) {
    while (newest != nullptr) {
        Node* const previous = newest->previous;
        newest->~Node();
        give(newest);
        newest = previous;
    }
}
inline void destroyAll(Node* newest) {
    destroyAll(newest, [](Node*) {});
}

}  // namespace peers
