#pragma once

#include <iostream>

// Copy-on-write text. Strings copied from one another share one heap buffer and one heap
// counter; a copy costs two pointer copies and an increment, a read never copies, and the
// first write into a shared buffer gives the writer a private copy first. The counter is a
// plain int: the strings of one share belong to one thread.
class my_string {
public:
    // Copies `text` into a buffer of its own with a count of 1. A null text is taken as
    // the empty text. Throws std::bad_alloc, leaking nothing, when memory runs out.
    explicit my_string(const char* text);

    // Joins the other string's share; allocates nothing. Also serves rvalues: there is no
    // move, since a moved-from string would hold no share.
    my_string(const my_string& other) : buffer(other.buffer), r_count(other.r_count) { ++*r_count; }

    // Strings are copied only by construction.
    my_string& operator=(const my_string&) = delete;

    ~my_string() { release(); }

    // The character at `index`, 0 to length - 1. Throws std::out_of_range("Index out of
    // range") otherwise. Never copies and never changes the count.
    char getChar(const int& index) const {
        checkIndex(index);
        return buffer[index];
    }

    // Stores `c` at `index`, after the same check as getChar. A shared buffer is first
    // copied; both allocations precede leaving the old share, so a std::bad_alloc leaves
    // this string and its share as they were. A NUL shortens the text.
    void setChar(const int& index, const char& c);

    // Writes the text, " [", the count and "]", then an end of line.
    void print(std::ostream& out = std::cout) const;

private:
    void checkIndex(const int& index) const;
    // Leaves the share; the last holder frees the buffer and the counter. Does not clear
    // the fields: the caller either is the destructor or installs new ones right after.
    void release() {
        if (r_count != nullptr && --*r_count == 0) {
            freeShare();
        }
    }
    // The last holder's work, out of line so that copies and releases stay small.
    void freeShare();

    char* buffer;
    int* r_count;
};
