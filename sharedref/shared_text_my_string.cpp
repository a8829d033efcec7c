/*
 * Keeps a private heap copy of a text and prints it as one line.
 */
#include "sharedref/shared_text_my_string.h"

#include <cstring>

namespace bump_arenas {
namespace shared_text {

my_string::my_string(const char* text) {
    if (text == nullptr) {
        text = "";
    }
    // The extra byte holds the terminator that strcpy also writes: "Hello world" needs 11 + 1 =
    // 12.
    buffer = new char[std::strlen(text) + 1];
    std::strcpy(buffer, text);
}

void my_string::print(std::ostream& out) const {
    out << buffer << std::endl;
}

}  // namespace shared_text
}  // namespace bump_arenas
