#pragma once

#include <iostream>

namespace bump_arenas {
namespace shared_text {

// The plain owning string of shared_text_demo: one buffer, owned alone, shared only
// through a temp_ref. Unrelated to the copy-on-write string of cow_text_demo; its own
// namespace lets both sit in one program.
class my_string {
public:
    // Copies `text` into a buffer of its own. A null text is taken as the empty text.
    explicit my_string(const char* text);
    ~my_string() { delete[] buffer; }

    // One owner per buffer: a copy would free it twice.
    my_string(const my_string&) = delete;
    my_string& operator=(const my_string&) = delete;

    // Writes the text, then an end of line.
    void print(std::ostream& out = std::cout) const;

private:
    char* buffer;
};

}  // namespace shared_text
}  // namespace bump_arenas
