#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

#include <cstddef>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

/// Copy-on-write text. Strings copied from one another share one heap buffer and one heap
/// counter; a copy costs two pointer copies and an increment, a read never copies, and the
/// first write into a shared buffer gives the writer a private copy first.
///
/// The text ends at its first NUL and its length is measured, never stored: size() is
/// linear. A default-made or moved-from string holds no buffer; it reads as the empty text.
/// Not thread-safe: the counter is a plain int, so the strings of one share belong to one
/// thread.
class my_string {
public:
    /// The empty text, holding no buffer and no share. Allocates nothing.
    my_string() noexcept : buffer(nullptr), r_count(nullptr) {}

    /// Copies `text` into a buffer of its own with a count of 1. A null text is taken as
    /// the empty text. Throws std::bad_alloc, leaking nothing, when memory runs out.
    my_string(const char* text);  // NOLINT(google-explicit-constructor): as std::string

    /// Copies `text` up to its first NUL into a buffer of its own with a count of 1.
    /// Throws std::bad_alloc, leaking nothing, when memory runs out.
    explicit my_string(std::string_view text);

    /// Copies `text` up to its first NUL, as the std::string_view constructor.
    explicit my_string(const std::string& text) : my_string(std::string_view(text)) {}

    /// Joins the other string's share; allocates nothing.
    my_string(const my_string& other) noexcept : buffer(other.buffer), r_count(other.r_count) {
        // Only a default-made or moved-from string holds no counter.
        if (r_count != nullptr) {
            ++*r_count;
        }
    }

    /// Takes the other string's share; `other` is left holding none (the empty text).
    my_string(my_string&& other) noexcept : buffer(other.buffer), r_count(other.r_count) {
        other.buffer = nullptr;
        other.r_count = nullptr;
    }

    /// Leaves this string's share and joins `other`'s; self-assignment changes nothing.
    my_string& operator=(const my_string& other) noexcept {
        my_string(other).swap(*this);
        return *this;
    }

    /// Leaves this string's share and takes `other`'s; `other` is left holding none.
    my_string& operator=(my_string&& other) noexcept {
        my_string taken(std::move(other));
        swap(taken);
        return *this;
    }

    /// Leaves the share; the last string of a share frees its buffer and counter.
    ~my_string() { release(); }

    /// Exchanges the shares of two strings; no count changes.
    void swap(my_string& other) noexcept {
        std::swap(buffer, other.buffer);
        std::swap(r_count, other.r_count);
    }
    /// Exchanges the shares of two strings.
    friend void swap(my_string& a, my_string& b) noexcept { a.swap(b); }

    /// The character at `index`, 0 to length - 1. Throws std::out_of_range("Index out of
    /// range") otherwise. Never copies and never changes the count.
    char getChar(const int& index) const {
        checkIndex(index);
        return buffer[index];
    }

    /// Stores `c` at `index`, after the same check as getChar. A shared buffer is first
    /// copied; both allocations precede leaving the old share, so a std::bad_alloc leaves
    /// this string and its share as they were. A NUL shortens the text.
    void setChar(const int& index, const char& c);

    /// Writes the text, " [", the count and "]", then an end of line; "(null) [0]" for a
    /// string that holds no buffer.
    void print(std::ostream& out = std::cout) const;

    /// The text, NUL-terminated; "" for a string without a buffer. Valid until this string
    /// is written, assigned or destroyed.
    const char* c_str() const noexcept { return buffer != nullptr ? buffer : ""; }
    /// The same as c_str().
    const char* data() const noexcept { return c_str(); }
    /// The number of characters before the first NUL, measured each time (strlen).
    std::size_t size() const noexcept { return std::strlen(c_str()); }
    /// The same as size().
    std::size_t length() const noexcept { return size(); }
    /// Whether the text has no character; constant time.
    bool empty() const noexcept { return c_str()[0] == '\0'; }
    /// The character at `index`, unchecked: 0 to size(), where size() gives the NUL.
    char operator[](std::size_t index) const noexcept { return c_str()[index]; }
    /// A view of the text, valid as long as c_str().
    operator std::string_view() const noexcept { return std::string_view(c_str(), size()); }

    /// Three-way comparison of the texts, byte by byte as unsigned char (as
    /// std::string_view::compare): negative, 0 or positive.
    int compare(const my_string& other) const noexcept {
        return buffer == other.buffer ? 0 : std::strcmp(c_str(), other.c_str());
    }
    /// Three-way comparison with a view, which may hold NULs of its own.
    int compare(std::string_view other) const noexcept { return std::string_view(*this).compare(other); }
    /// Three-way comparison with a C string, never null.
    int compare(const char* other) const noexcept { return std::strcmp(c_str(), other); }

    /// Equality of the texts; strings of one share are equal without a look at the text.
    friend bool operator==(const my_string& a, const my_string& b) noexcept { return a.compare(b) == 0; }
    /// Inequality of the texts.
    friend bool operator!=(const my_string& a, const my_string& b) noexcept { return a.compare(b) != 0; }
    /// Ordering of the texts, as std::string_view's.
    friend bool operator<(const my_string& a, const my_string& b) noexcept { return a.compare(b) < 0; }
    /// Ordering of the texts, as std::string_view's.
    friend bool operator<=(const my_string& a, const my_string& b) noexcept { return a.compare(b) <= 0; }
    /// Ordering of the texts, as std::string_view's.
    friend bool operator>(const my_string& a, const my_string& b) noexcept { return a.compare(b) > 0; }
    /// Ordering of the texts, as std::string_view's.
    friend bool operator>=(const my_string& a, const my_string& b) noexcept { return a.compare(b) >= 0; }

private:
    // The other side of a mixed comparison: a view, a std::string or a C string (a literal
    // is a C string). Anything else, my_string included, is left to the other operators.
    template <typename Text>
    using if_text = std::enable_if_t<std::is_same_v<Text, std::string_view> || std::is_same_v<Text, std::string> ||
                                         std::is_same_v<Text, const char*> || std::is_same_v<Text, char*>,
                                     bool>;
    template <typename Text>
    int compareText(const Text& other) const noexcept {
        if constexpr (std::is_pointer_v<std::decay_t<Text>>) {
            return compare(static_cast<const char*>(other));
        } else {
            return compare(std::string_view(other));
        }
    }

public:
    // Every operator is a hidden friend, found only through a my_string operand, so that
    // including this header changes no comparison between other types.
    /// Equality with a view, a std::string or a C string (never null).
    template <typename Text, if_text<std::decay_t<Text>> = true>
    friend bool operator==(const my_string& a, const Text& b) noexcept {
        return a.compareText(b) == 0;
    }
    /// Equality with a view, a std::string or a C string (never null).
    template <typename Text, if_text<std::decay_t<Text>> = true>
    friend bool operator==(const Text& a, const my_string& b) noexcept {
        return b.compareText(a) == 0;
    }
    /// Inequality with a view, a std::string or a C string (never null).
    template <typename Text, if_text<std::decay_t<Text>> = true>
    friend bool operator!=(const my_string& a, const Text& b) noexcept {
        return a.compareText(b) != 0;
    }
    /// Inequality with a view, a std::string or a C string (never null).
    template <typename Text, if_text<std::decay_t<Text>> = true>
    friend bool operator!=(const Text& a, const my_string& b) noexcept {
        return b.compareText(a) != 0;
    }
    /// Ordering against a view, a std::string or a C string, as std::string_view's.
    template <typename Text, if_text<std::decay_t<Text>> = true>
    friend bool operator<(const my_string& a, const Text& b) noexcept {
        return a.compareText(b) < 0;
    }
    /// Ordering against a view, a std::string or a C string, as std::string_view's.
    template <typename Text, if_text<std::decay_t<Text>> = true>
    friend bool operator<(const Text& a, const my_string& b) noexcept {
        return b.compareText(a) > 0;
    }
    /// Ordering against a view, a std::string or a C string, as std::string_view's.
    template <typename Text, if_text<std::decay_t<Text>> = true>
    friend bool operator<=(const my_string& a, const Text& b) noexcept {
        return a.compareText(b) <= 0;
    }
    /// Ordering against a view, a std::string or a C string, as std::string_view's.
    template <typename Text, if_text<std::decay_t<Text>> = true>
    friend bool operator<=(const Text& a, const my_string& b) noexcept {
        return b.compareText(a) >= 0;
    }
    /// Ordering against a view, a std::string or a C string, as std::string_view's.
    template <typename Text, if_text<std::decay_t<Text>> = true>
    friend bool operator>(const my_string& a, const Text& b) noexcept {
        return a.compareText(b) > 0;
    }
    /// Ordering against a view, a std::string or a C string, as std::string_view's.
    template <typename Text, if_text<std::decay_t<Text>> = true>
    friend bool operator>(const Text& a, const my_string& b) noexcept {
        return b.compareText(a) < 0;
    }
    /// Ordering against a view, a std::string or a C string, as std::string_view's.
    template <typename Text, if_text<std::decay_t<Text>> = true>
    friend bool operator>=(const my_string& a, const Text& b) noexcept {
        return a.compareText(b) >= 0;
    }
    /// Ordering against a view, a std::string or a C string, as std::string_view's.
    template <typename Text, if_text<std::decay_t<Text>> = true>
    friend bool operator>=(const Text& a, const my_string& b) noexcept {
        return b.compareText(a) <= 0;
    }

    /// Writes the text alone (no count), honouring the stream's width and fill.
    friend std::ostream& operator<<(std::ostream& out, const my_string& s) { return out << std::string_view(s); }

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

namespace bump_arenas {
/// The copy-on-write string, also by its place in the library.
using ::my_string;
}  // namespace bump_arenas

namespace std {

/// Hashes the text as std::hash<std::string_view> does, so a my_string and a view of the
/// same text hash alike.
template <>
struct hash<my_string> {
    /// The hash of the text.
    std::size_t operator()(const my_string& s) const noexcept { return std::hash<std::string_view>()(s); }
};

}  // namespace std
