#include "cowstring/my_string.h"

#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

const char* const emptyText = "";

}  // namespace

my_string::my_string(const char* text) {
    if (text == nullptr) {
        text = emptyText;
    }
    // The buffer must not leak when the counter cannot be had.
    std::unique_ptr<char[]> newBuffer(new char[std::strlen(text) + 1]);
    r_count = new int(1);
    std::strcpy(newBuffer.get(), text);
    buffer = newBuffer.release();
}

my_string::my_string(std::string_view text) {
    // The text ends at its first NUL, as everywhere else in this type.
    // An empty view may have no data at all, which memchr and memcpy must not see.
    const void* const nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
    const std::size_t length =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()) : text.size();
    if (length == static_cast<std::size_t>(-1)) {
        throw std::length_error("my_string: text too long");
    }
    std::unique_ptr<char[]> newBuffer(new char[length + 1]);
    r_count = new int(1);
    if (length != 0) {
        std::memcpy(newBuffer.get(), text.data(), length);
    }
    newBuffer[length] = '\0';
    buffer = newBuffer.release();
}

void my_string::checkIndex(const int& index) const {
    if (index < 0 || buffer == nullptr || static_cast<std::size_t>(index) >= std::strlen(buffer)) {
        throw std::out_of_range("Index out of range");
    }
}

void my_string::setChar(const int& index, const char& c) {
    checkIndex(index);
    if (*r_count > 1) {
        // Allocate everything before leaving the share: a failure here changes nothing.
        std::unique_ptr<char[]> copy(new char[std::strlen(buffer) + 1]);
        int* const count = new int(1);
        std::strcpy(copy.get(), buffer);
        release();
        buffer = copy.release();
        r_count = count;
    }
    buffer[index] = c;
}

void my_string::freeShare() {
    delete[] buffer;
    delete r_count;
}

void my_string::print(std::ostream& out) const {
    if (buffer == nullptr) {
        out << "(null) [0]" << std::endl;
        return;
    }
    out << buffer << " [" << *r_count << ']' << std::endl;
}
