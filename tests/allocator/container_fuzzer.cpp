// Standard containers over arena_resource on each arena, driven by arbitrary operations and
// checked after each one against the same containers on the default allocator. A fixed
// arena runs out: the operation must then throw std::bad_alloc and leave its container as it
// was (the strong guarantee of each operation used), and the model skips it. Emptying every
// container must rewind a bAllocator; a downBump is reset once they are gone.
#include "allocator/arena_resource.h"
#include "allocator/bAllocator.h"
#include "benchmark/downBump.h"
#include "tests/fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory_resource>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using fuzz::Input;

using fuzz::check;

// One operation, as drawn from the input, applied alike to a lane's containers and its model.
struct Op {
    std::uint8_t kind;
    std::uint8_t a;
    std::uint8_t b;
};

template <typename Vector, typename Map, typename String>
void apply(const Op& op, Vector& v, Map& m, String& s) {
    const int value = op.a * 256 + op.b;
    switch (op.kind % 11) {
        case 0:
            v.push_back(value);
            break;
        case 1:
            if (!v.empty()) {
                v.pop_back();
            }
            break;
        case 2:
            v.insert(v.begin() + static_cast<std::ptrdiff_t>(op.a % (v.size() + 1)), op.b % 16, value);
            break;
        case 3:
            if (!v.empty()) {
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(op.a % v.size()));
            }
            break;
        case 4:
            v.resize(static_cast<std::size_t>(op.a) * 4);
            break;
        case 5:
            v.shrink_to_fit();
            break;
        case 6:
            m.insert_or_assign(op.a, value);
            break;
        case 7:
            m.erase(op.a);
            break;
        case 8:
            s.append(op.b % 64, static_cast<char>('a' + op.a % 26));
            break;
        case 9:
            s.erase(0, op.a % (s.size() + 1));
            break;
        default:
            s.shrink_to_fit();
            break;
    }
}

template <typename Arena>
class Lane {
public:
    explicit Lane(std::uint64_t capacity) : arena(capacity), resource(arena) { build(); }

    void run(const Op& op) {
        try {
            apply(op, c->v, c->m, c->s);
        } catch (const std::bad_alloc&) {
            same();  // unchanged, so still equal to the model, which skips the operation
            return;
        }
        apply(op, model.v, model.m, model.s);
        same();
    }

    // Every container goes: a bAllocator has then had all it gave back and has rewound.
    void rebuild() {
        c.reset();
        model = Plain{};
        if constexpr (std::is_same<Arena, bAllocator>::value) {
            check(arena.liveAllocations() == 0 && arena.bytesUsed() == 0);
        } else {
            arena.reset();
            check(arena.bytesUsed() == 0);
        }
        build();
    }

private:
    struct Pmr {
        explicit Pmr(std::pmr::memory_resource* r) : v(r), m(r), s(r) {}
        std::pmr::vector<int> v;
        std::pmr::map<int, int> m;
        std::pmr::string s;
    };
    struct Plain {
        std::vector<int> v;
        std::map<int, int> m;
        std::string s;
    };

    void build() { c.emplace(&resource); }

    void same() const {
        check(c->v.size() == model.v.size() && std::equal(c->v.begin(), c->v.end(), model.v.begin()));
        check(c->m.size() == model.m.size() && std::equal(c->m.begin(), c->m.end(), model.m.begin()));
        check(c->s.size() == model.s.size() && c->s.compare(0, c->s.size(), model.s.data(), model.s.size()) == 0);
    }

    Arena arena;
    bump_arenas::arena_resource<Arena> resource;
    std::optional<Pmr> c;  // after the arena and the resource, so it goes first
    Plain model;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const std::uint64_t capacity = input.byte() * 64u;
    Lane<bAllocator> up(capacity);
    Lane<downBump> down(capacity);
    while (!input.empty()) {
        const Op op{input.byte(), input.byte(), input.byte()};
        if (op.kind % 16 == 15) {
            up.rebuild();
            down.rebuild();
            continue;
        }
        up.run(op);
        down.run(op);
    }
    up.rebuild();
    return 0;
}
