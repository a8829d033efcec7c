// Must not compile: copy_n copies bytes, which a std::string's copy is not. Built by a test
// that expects the static_assert's message.
#include "allocator/arena.h"

#include <string>

int main() {
    bump_arenas::arena arena;
    const std::string words[] = {"a", "b"};
    return arena.copy_n(words, 2) != nullptr;
}
