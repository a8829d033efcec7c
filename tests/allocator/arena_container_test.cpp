// The standard containers over bump_arenas::arena through both adaptors, across many chunks:
// every block a container gets lies in the arena's chunks, and giving blocks back frees
// nothing but an array that is the arena's newest block, through arena_allocator.
#include "allocator/arena.h"
#include "allocator/arena_allocator.h"
#include "allocator/arena_resource.h"
#include "tests/allocator/counting_resource.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory_resource>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using bump_arenas::arena;
using bump_arenas::arena_allocator;
using bump_arenas::arena_resource;

template <typename T>
using Alloc = arena_allocator<T, arena>;

class ArenaContainers : public ::testing::Test {
protected:
    bump_arenas::arena_options options() {
        bump_arenas::arena_options o;
        o.initial_chunk = 512;
        o.upstream = &upstream;
        return o;
    }
    counting_resource upstream;
};

TEST_F(ArenaContainers, OnArenaAllocator) {
    arena a(options());
    a.allocBytes(1, 1);  // no block is aligned by luck
    std::vector<double, Alloc<double>> v(a);
    std::list<int, Alloc<int>> l(a);
    std::map<int, double, std::less<int>, Alloc<std::pair<const int, double>>> m(a);
    std::unordered_map<int, long, std::hash<int>, std::equal_to<int>, Alloc<std::pair<const int, long>>> u(a);
    std::basic_string<char, std::char_traits<char>, Alloc<char>> s(a);
    for (int i = 0; i < 2000; ++i) {
        v.push_back(i * 0.5);
        l.push_front(i);
        m.emplace(i, i * 0.25);
        u.emplace(i, i * 3L);
        s += static_cast<char>('a' + i % 26);
    }
    EXPECT_EQ(v[1999], 999.5);
    EXPECT_EQ(l.front(), 1999);
    EXPECT_EQ(m.at(100), 25.0);
    EXPECT_EQ(u.at(7), 21L);
    EXPECT_EQ(s.compare(0, 3, "abc"), 0);
    EXPECT_TRUE(upstream.holds(v.data(), v.size() * sizeof(double)) && upstream.holds(&l.back(), sizeof(int)) &&
                upstream.holds(&*m.begin(), sizeof(*m.begin())) && upstream.holds(&*u.begin(), sizeof(*u.begin())) &&
                upstream.holds(s.data(), s.size()));
    EXPECT_GT(a.chunk_count(), 5u);
    const std::size_t allocated = a.bytes_allocated();
    for (int i = 0; i < 2000; i += 2) {
        m.erase(i);
        u.erase(i);
    }
    EXPECT_EQ(a.bytes_allocated(), allocated) << "a block given back stays until the arena frees it";
    // Move assignment takes the memory along, so the elements are not copied one by one.
    std::vector<double, Alloc<double>> w(a);
    const double* const data = v.data();
    w = std::move(v);
    EXPECT_EQ(w.data(), data);
}

TEST_F(ArenaContainers, OnArenaResource) {
    arena a(options());
    arena_resource<arena> resource(a);
    {
        std::pmr::vector<double> v(&resource);
        std::pmr::map<int, std::pmr::string> m(&resource);  // the strings use the resource too
        std::pmr::unordered_map<int, double> u(&resource);
        for (int i = 0; i < 2000; ++i) {
            v.push_back(i * 0.5);
            m.emplace(i, std::pmr::string(40, static_cast<char>('a' + i % 26)));
            u.emplace(i, i * 1.5);
        }
        EXPECT_EQ(v.back(), 999.5);
        EXPECT_EQ(m.at(27), std::pmr::string(40, 'b'));
        EXPECT_TRUE(upstream.holds(m.at(27).data(), 40) && upstream.holds(v.data(), v.size() * sizeof(double)));
        EXPECT_EQ(u.at(4), 6.0);
    }
    // An object the arena made and destroys that holds a container on the same arena.
    auto* names = a.create<std::pmr::vector<std::pmr::string>>(&resource);
    names->emplace_back(100, 'n');
    EXPECT_TRUE(upstream.holds(names->front().data(), 100));
    a.reset();  // while the resource its destructor gives blocks back to is still alive
}

// The newest block, when it is an array, goes back to the arena; a node, or an older array,
// stays until the arena frees it.
TEST_F(ArenaContainers, ArenaAllocatorGivesBackTheNewestArray) {
    bump_arenas::arena_options o = options();
    o.red_zone = 0;  // exact figures
    arena a(o);
    a.allocBytes(8, 8);
    const std::size_t before = a.bytes_allocated();
    {
        std::vector<int, Alloc<int>> v(a);
        v.reserve(100);
        EXPECT_EQ(a.bytes_allocated(), before + 400);
    }
    EXPECT_EQ(a.bytes_allocated(), before) << "the vector's buffer was the newest block";
    {
        std::vector<int, Alloc<int>> older(a);
        older.reserve(10);
        std::vector<int, Alloc<int>> newer(a);
        newer.reserve(10);
        older = std::vector<int, Alloc<int>>(a);  // older's buffer is not the newest: it stays
        EXPECT_EQ(a.bytes_allocated(), before + 80);
    }
    const std::size_t kept = a.bytes_allocated();
    {
        std::list<int, Alloc<int>> l(a);
        l.push_back(1);
        l.pop_back();  // the newest block, but a single node
    }
    EXPECT_GT(a.bytes_allocated(), kept);
}

}  // namespace
