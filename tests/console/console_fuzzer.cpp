// Any byte stream as the dialogue's input: it must end, and neither crash nor touch memory
// it does not own (the fuzzer is built with the address and undefined-behaviour checkers).
#include "console/ConsoleDialogue.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

// Sizes the heap refuses beyond 64 MiB: the refusal is one of the answers under test, and
// building and poisoning arenas of up to 2 GiB made each input ten times slower. A failed
// malloc returns null, as the C heap's does.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    std::ostringstream err;
    const int status = bump_arenas::RunConsoleDialogue(in, out, err);
    if (status != 0 && status != 1) {
        __builtin_trap();
    }
    return 0;
}
