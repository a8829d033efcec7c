// The standard containers over both arenas, through arena_allocator and through
// arena_resource with their std::pmr forms. Under AddressSanitizer + UBSan these also show
// that every block a container is handed is addressable and aligned for what it stores.
#include "allocator/arena_allocator.h"
#include "allocator/arena_resource.h"
#include "allocator/bAllocator.h"
#include "benchmark/downBump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory_resource>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

template <typename Arena>
class ArenaAdaptors : public ::testing::Test {
protected:
    static constexpr bool counts = std::is_same<Arena, bAllocator>::value;

    // One raw byte first, so that no block the containers get is aligned by luck.
    void skew() { ASSERT_NE(arena.template alloc<char>(1), nullptr); }

    // The containers have given back all they took: on a bAllocator only the skewing byte is
    // still live, and ending it rewinds the arena. A downBump keeps everything until reset.
    void expectAllGivenBack() {
        if constexpr (counts) {
            EXPECT_EQ(arena.liveAllocations(), 1u);
            arena.dealloc();
            EXPECT_EQ(arena.bytesUsed(), 0u);
        } else {
            EXPECT_GT(arena.bytesUsed(), 1u);
        }
    }

    bool inArena(const void* p) const {
        const auto* b = static_cast<const unsigned char*>(p);
        return b >= arena.bufferStart() && b < arena.bufferStart() + arena.bufferSize();
    }

    Arena arena{1 << 20};
};
using Arenas = ::testing::Types<bAllocator, downBump>;
struct ArenaName {
    template <typename A>
    static std::string GetName(int) {
        return std::is_same<A, bAllocator>::value ? "bAllocator" : "downBump";
    }
};
TYPED_TEST_SUITE(ArenaAdaptors, Arenas, ArenaName);

template <typename T, typename Arena>
using Alloc = bump_arenas::arena_allocator<T, Arena>;

TYPED_TEST(ArenaAdaptors, StandardContainersOnArenaAllocator) {
    using Arena = TypeParam;
    this->skew();
    {
        std::vector<double, Alloc<double, Arena>> v(this->arena);
        std::list<int, Alloc<int, Arena>> l(this->arena);
        std::map<int, double, std::less<int>, Alloc<std::pair<const int, double>, Arena>> m(this->arena);
        std::unordered_map<int, long, std::hash<int>, std::equal_to<int>, Alloc<std::pair<const int, long>, Arena>> u(
            this->arena);
        std::basic_string<char, std::char_traits<char>, Alloc<char, Arena>> s(this->arena);
        for (int i = 0; i < 500; ++i) {
            v.push_back(i * 0.5);
            l.push_front(i);
            m.emplace(i, i * 0.25);
            u.emplace(i, i * 3L);
            s += static_cast<char>('a' + i % 26);
        }
        auto copy = v;  // a copy stays on the same arena
        EXPECT_TRUE(copy.get_allocator() == v.get_allocator());
        EXPECT_EQ(copy[499], 249.5);
        EXPECT_EQ(l.front(), 499);
        EXPECT_EQ(m.at(100), 25.0);
        EXPECT_EQ(u.at(7), 21L);
        EXPECT_EQ(s.size(), 500u);
        EXPECT_EQ(s.compare(0, 3, "abc"), 0);  // substr would want a default-built allocator
        EXPECT_TRUE(this->inArena(v.data()) && this->inArena(copy.data()) && this->inArena(&l.front()) &&
                    this->inArena(&*m.begin()) && this->inArena(&*u.begin()) && this->inArena(s.data()));
        for (int i = 0; i < 500; i += 2) {
            m.erase(i);
            u.erase(i);
        }
        EXPECT_EQ(m.size(), 250u);
        EXPECT_EQ(u.count(3), 1u);
    }
    this->expectAllGivenBack();
}

TYPED_TEST(ArenaAdaptors, PmrContainersOnArenaResource) {
    this->skew();
    bump_arenas::arena_resource<TypeParam> resource(this->arena);
    {
        std::pmr::vector<double> v(&resource);
        std::pmr::list<int> l(&resource);
        std::pmr::map<int, std::pmr::string> m(&resource);  // the strings use the resource too
        std::pmr::unordered_map<int, double> u(&resource);
        std::pmr::string s(&resource);
        for (int i = 0; i < 500; ++i) {
            v.push_back(i * 0.5);
            l.push_back(i);
            m.emplace(i, std::pmr::string(40, static_cast<char>('a' + i % 26)));
            u.emplace(i, i * 1.5);
            s.append("xy");
        }
        EXPECT_EQ(v.back(), 249.5);
        EXPECT_EQ(l.back(), 499);
        EXPECT_EQ(m.at(27), std::pmr::string(40, 'b'));
        EXPECT_EQ(m.at(27).get_allocator().resource(), &resource);
        EXPECT_EQ(u.at(10), 15.0);
        EXPECT_EQ(s.size(), 1000u);
        EXPECT_TRUE(this->inArena(v.data()) && this->inArena(&l.front()) && this->inArena(m.at(3).data()) &&
                    this->inArena(&*u.begin()) && this->inArena(s.data()));
        v.clear();
        v.shrink_to_fit();
        m.clear();
    }
    this->expectAllGivenBack();
}

// The pmr contract: the alignment asked for, and std::bad_alloc on exhaustion, from both.
TYPED_TEST(ArenaAdaptors, ResourceHonoursAlignmentAndThrowsOnExhaustion) {
    TypeParam small(256);
    bump_arenas::arena_resource<TypeParam> resource(small);
    std::pmr::memory_resource& r = resource;
    void* one = r.allocate(1, 1);
    void* wide = r.allocate(8, 64);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 64, 0u);
    const std::uint64_t used = small.bytesUsed();
    EXPECT_THROW(static_cast<void>(r.allocate(512, 8)), std::bad_alloc);
    EXPECT_THROW(static_cast<void>(r.allocate(1, std::size_t{1} << 32)), std::bad_alloc);
    EXPECT_EQ(small.bytesUsed(), used);
    std::pmr::vector<int> v(&resource);
    EXPECT_THROW(v.reserve(1000), std::bad_alloc);
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(small.bytesUsed(), used);

    Alloc<double, TypeParam> alloc(small);
    EXPECT_THROW(static_cast<void>(alloc.allocate(1000)), std::bad_alloc);
    EXPECT_THROW(static_cast<void>(alloc.allocate(std::size_t{1} << 62)), std::bad_alloc);  // the byte size wraps
    EXPECT_EQ(small.bytesUsed(), used);
    r.deallocate(wide, 8, 64);
    r.deallocate(one, 1, 1);
}

// Giving a block back ends one live allocation of a bAllocator and does nothing on a downBump.
TYPED_TEST(ArenaAdaptors, DeallocateEndsOneLiveAllocationOnlyWhereTheArenaCountsThem) {
    bump_arenas::arena_resource<TypeParam> resource(this->arena);
    std::pmr::memory_resource& r = resource;
    Alloc<int, TypeParam> alloc(this->arena);
    void* a = r.allocate(16, 8);
    int* b = alloc.allocate(4);
    const std::uint64_t used = this->arena.bytesUsed();
    r.deallocate(a, 16, 8);
    EXPECT_EQ(this->arena.bytesUsed(), used);
    alloc.deallocate(b, 4);
    EXPECT_EQ(this->arena.bytesUsed(), this->counts ? 0u : used);
}

TYPED_TEST(ArenaAdaptors, EqualWhenOneObjectOrOneArena) {
    TypeParam other(64);
    bump_arenas::arena_resource<TypeParam> r1(this->arena);
    bump_arenas::arena_resource<TypeParam> r2(this->arena);
    bump_arenas::arena_resource<TypeParam> elsewhere(other);
    EXPECT_TRUE(r1 == r1);
    EXPECT_TRUE(r1 == r2);
    EXPECT_FALSE(r1 == elsewhere);
    EXPECT_FALSE(r1 == *std::pmr::new_delete_resource());

    Alloc<int, TypeParam> ints(this->arena);
    Alloc<double, TypeParam> doubles(ints);  // rebinding keeps the arena
    EXPECT_TRUE(ints == doubles);
    EXPECT_FALSE(ints != doubles);
    EXPECT_EQ(&doubles.arena(), &this->arena);
    EXPECT_TRUE((ints != Alloc<int, TypeParam>(other)));
}

// The allocator travels with the memory, so containers on different arenas swap and assign
// safely, and each arena gets back exactly what it gave.
TYPED_TEST(ArenaAdaptors, ContainersOnTwoArenasSwapAndAssign) {
    TypeParam second(1 << 16);
    {
        std::vector<int, Alloc<int, TypeParam>> a(100, 1, this->arena);
        std::vector<int, Alloc<int, TypeParam>> b(50, 2, second);
        a.swap(b);
        EXPECT_EQ(&a.get_allocator().arena(), &second);
        EXPECT_EQ(a.size(), 50u);
        b = a;
        EXPECT_EQ(&b.get_allocator().arena(), &second);
        EXPECT_EQ(b.size(), 50u);
    }
    if constexpr (ArenaAdaptors<TypeParam>::counts) {
        EXPECT_EQ(this->arena.bytesUsed(), 0u);
        EXPECT_EQ(second.bytesUsed(), 0u);
    }
}

// A move assignment takes the memory and its arena along: nothing is copied into the arena
// of the container assigned to, element by element or otherwise.
TYPED_TEST(ArenaAdaptors, MoveAssignmentTakesTheArenaAlong) {
    TypeParam second(1 << 16);
    std::vector<int, Alloc<int, TypeParam>> a(100, 1, this->arena);
    std::vector<int, Alloc<int, TypeParam>> b(second);
    std::list<int, Alloc<int, TypeParam>> l(3, 7, this->arena);
    std::list<int, Alloc<int, TypeParam>> m(second);
    const int* data = a.data();
    const int* front = &l.front();
    const std::uint64_t secondUsed = second.bytesUsed();
    b = std::move(a);
    m = std::move(l);
    EXPECT_EQ(&b.get_allocator().arena(), &this->arena);
    EXPECT_EQ(&m.get_allocator().arena(), &this->arena);
    EXPECT_EQ(b.data(), data);
    EXPECT_EQ(&m.front(), front);
    EXPECT_EQ(second.bytesUsed(), secondUsed);
}

}  // namespace
