// Misuses an arena the way a careless caller would, one scenario named on standard input.
// Under AddressSanitizer, or Valgrind memcheck with BUMP_VALGRIND_ANNOTATIONS, every misuse
// must be reported as what it is; "clean" does only what is allowed and must not be. The
// program itself cannot tell: it ends with status 0 whenever the tool lets it.
#include "allocator/arena.h"
#include "allocator/arena_resource.h"
#include "allocator/arena_scope.h"
#include "allocator/bAllocator.h"
#include "benchmark/downBump.h"

#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory_resource>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Through volatile, so the optimiser keeps every access the scenario makes.
unsigned char read(const void* p) {
    return *static_cast<const volatile unsigned char*>(p);
}
void write(void* p) {
    *static_cast<volatile unsigned char*>(p) = 1;
}

struct Throws {
    explicit Throws(int) { throw std::runtime_error("no"); }
};

bump_arenas::arena_options small() {
    bump_arenas::arena_options options;
    options.initial_chunk = 256;
    return options;
}

unsigned char clean() {
    unsigned char seen = 0;
    bAllocator up(256);
    downBump down(256);
    for (int round = 0; round < 2; ++round) {
        char* c = up.alloc<char>(3);
        std::memset(c, 'c', 3);
        auto* d = up.allocAligned<double>(2);
        d[0] = d[1] = 1.5;
        auto* raw = static_cast<unsigned char*>(up.allocBytes(40, 64));
        std::memset(raw, 0, 40);
        seen = static_cast<unsigned char>(seen + read(c + 2) + read(raw + 39));
        up.dealloc();
        up.dealloc();
        up.dealloc();  // rewinds; the same bytes are handed out again next round

        char* e = down.alloc<char>(5);
        std::memset(e, 'e', 5);
        auto* f = down.allocAligned<double>(1);
        *f = 2.5;
        seen = static_cast<unsigned char>(seen + read(e) + read(e + 4));
        down.reset();
    }
    bump_arenas::arena grows(small());
    for (int round = 0; round < 2; ++round) {
        const auto m = grows.checkpoint();
        for (int i = 0; i < 40; ++i) {  // past the first chunk, and one chunk of its own
            auto* block = static_cast<unsigned char*>(grows.allocBytes(i == 20 ? 5000 : 24, 8));
            std::memset(block, i, 24);
            seen = static_cast<unsigned char>(seen + read(block + 23));
        }
        auto* text = grows.create<std::string>(64, 't');
        seen = static_cast<unsigned char>(seen + read(text->data() + 63));
        grows.rewind(m);
    }
    grows.reset();
    return seen;
}

// The growing arena's misuses read bytes that were written while they were handed out, so
// memcheck sees an invalid read only if the arena took them back, and nothing else.
unsigned char growing(const std::string& name) {
    bump_arenas::arena a(small());
    const auto start = a.checkpoint();
    auto* block = static_cast<unsigned char*>(a.allocBytes(64, 8));
    std::memset(block, 7, 64);
    if (name == "grow_read_past_block") {
        a.rewind(start);
        auto* shorter = static_cast<unsigned char*>(a.allocBytes(8, 8));
        return read(shorter + 8);
    }
    if (name == "grow_write_into_next_block") {  // one byte past a block, where the next one follows
        a.rewind(start);
        auto* first = static_cast<unsigned char*>(a.allocBytes(8, 8));
        std::memset(a.allocBytes(8, 8), 7, 8);
        write(first + 8);
        return 0;
    }
    if (name == "grow_read_after_rewind") {
        a.rewind(start);
        return read(block + 63);
    }
    if (name == "grow_write_after_rewind") {
        a.rewind(start);
        write(block);
        return 0;
    }
    if (name == "grow_read_container_grown_in_scope") {  // made before the scope, grown inside it
        bump_arenas::arena_resource<bump_arenas::arena> resource(a);
        std::pmr::vector<unsigned char> bytes(&resource);
        bytes.push_back(1);
        {
            bump_arenas::arena_scope scope(a);
            bytes.resize(200, 2);  // the new buffer is the scope's, freed at its brace
        }
        return read(bytes.data() + 100);
    }
    if (name == "grow_read_after_reset") {
        a.reset();
        return read(block);
    }
    if (name == "grow_read_kept_chunk") {  // a chunk of its own, kept for reuse after the rewind
        auto* big = static_cast<unsigned char*>(a.allocBytes(5000, 8));
        std::memset(big, 7, 5000);
        a.rewind(start);
        return read(big + 4000);
    }
    if (name == "grow_read_after_failed_create") {
        a.rewind(start);
        try {
            a.create<Throws>(1);
        } catch (const std::runtime_error&) {
        }
        return read(block);
    }
    if (name == "grow_read_before_write") {  // memcheck only: the block is handed out again, undefined
        a.rewind(start);
        auto* again = static_cast<unsigned char*>(a.allocBytes(64, 8));
        return *static_cast<volatile unsigned char*>(again) == 7 ? 1 : 2;
    }
    if (name == "grow_read_past_buffer") {
        alignas(16) unsigned char buffer[128];
        std::memset(buffer, 7, sizeof buffer);
        bump_arenas::arena over(buffer, sizeof buffer, std::pmr::null_memory_resource());
        auto* first = static_cast<unsigned char*>(over.allocBytes(16, 16));
        return read(first + 16);
    }
    std::cerr << "arena_misuse: unknown scenario " << name << "\n";
    return 0;
}

unsigned char misuse(const std::string& name) {
    bAllocator up(64);
    downBump down(64);
    if (name == "up_read_past_cursor") {
        char* c = up.alloc<char>(4);
        return read(c + 4);
    }
    if (name == "up_read_after_rewind") {
        int* block = up.alloc<int>(2);
        up.dealloc();
        return read(block);
    }
    if (name == "up_write_after_rewind") {
        double* block = up.allocAligned<double>(1);
        up.dealloc();
        write(block);
        return 0;
    }
    if (name == "up_read_after_refusal") {  // a refused request hands out nothing
        char* c = up.alloc<char>(8);
        if (up.alloc<char>(100) != nullptr || up.allocBytes(8, 3) != nullptr) {
            return 0;
        }
        return read(c + 8);
    }
    if (name == "up_read_padding") {
        up.alloc<char>(1);
        auto* block = static_cast<unsigned char*>(up.allocBytes(8, 32));
        return read(block - 1);
    }
    if (name == "up_read_after_failed_create") {
        unsigned char* cursor = up.alloc<unsigned char>(0);
        try {
            up.create<Throws>(1);
        } catch (const std::runtime_error&) {
        }
        return read(cursor);
    }
    if (name == "down_read_past_cursor") {
        double* block = down.alloc<double>(1);
        return read(reinterpret_cast<unsigned char*>(block) - 1);
    }
    if (name == "down_read_after_reset") {
        int* block = down.alloc<int>(4);
        down.reset();
        return read(block);
    }
    if (name == "down_write_after_reset") {
        double* block = down.allocAligned<double>(2);
        down.reset();
        write(block + 1);
        return 0;
    }
    if (name == "down_read_after_refusal") {
        double* block = down.alloc<double>(1);
        try {
            down.alloc<char>(100);
        } catch (const std::bad_alloc&) {
        }
        return read(reinterpret_cast<unsigned char*>(block) - 8);
    }
    if (name == "down_read_padding") {  // 32 bytes of padding above a 64-aligned block
        downBump wide(256);
        const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(wide.cursor());
        wide.alloc<char>((top - 40) & 63);
        auto* block = static_cast<unsigned char*>(wide.allocBytes(8, 64));
        return read(block + 8);
    }
    // Read before the first write: the bytes are addressable, but what they hold is undefined.
    if (name == "up_read_before_write") {
        return read(up.alloc<char>(8) + 3) == 42 ? 1 : 0;
    }
    if (name == "down_read_before_write") {
        return read(down.alloc<char>(8) + 3) == 42 ? 1 : 0;
    }
    std::cerr << "arena_misuse: unknown scenario " << name << "\n";
    return 0;
}

}  // namespace

int main() {
    std::string name;
    std::cin >> name;
    const unsigned char seen =
        name == "clean" ? clean() : (name.compare(0, 5, "grow_") == 0 ? growing(name) : misuse(name));
    std::cout << "arena_misuse: " << name << " ran to its end (" << static_cast<int>(seen) << ")\n";
    return 0;
}
