// Any byte stream as the dialogue's input: it must end, and neither crash nor touch memory
// it does not own (the fuzzer is built with the address and undefined-behaviour checkers).
#include "console/ConsoleDialogue.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunConsoleDialogue(in, out, err);
    if (status != 0 && status != 1) {
        __builtin_trap();
    }
    return 0;
}
