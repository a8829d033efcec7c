// Drives a small pool of my_string through random copies, assignments, moves, swaps, writes
// and reads, with std::string values as the model. After every step each string's text must
// equal its model, strings must share a buffer exactly when the model says they share, and
// every printed count must equal the number of strings that hold that share.
#include "cowstring/my_string.h"
#include "tests/fuzz_support.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace {

using fuzz::check;

constexpr int poolSize = 4;

struct Slot {
    my_string s;
    std::string text;  // the model's text
    int share = 0;     // the model's share; 0 for a string without a buffer
};

struct Pool {
    std::array<Slot, poolSize> slots;
    int nextShare = 1;
    std::ostringstream out;

    int holders(int share) const {
        int n = 0;
        for (const Slot& slot : slots) {
            n += slot.share == share ? 1 : 0;
        }
        return n;
    }

    void checkAll() {
        for (int i = 0; i < poolSize; ++i) {
            const Slot& a = slots[i];
            check(std::string_view(a.s) == a.text);
            check(a.s.size() == a.text.size());
            out.str("");
            a.s.print(out);
            const std::string expected =
                a.share == 0 ? "(null) [0]\n" : a.text + " [" + std::to_string(holders(a.share)) + "]\n";
            check(out.str() == expected);
            check(std::hash<my_string>()(a.s) == std::hash<std::string_view>()(a.text));
            for (int j = 0; j < poolSize; ++j) {
                const Slot& b = slots[j];
                // One buffer exactly for one share; any two strings compare as their texts.
                if (a.share != 0 && b.share != 0) {
                    check((a.s.c_str() == b.s.c_str()) == (a.share == b.share));
                }
                check((a.s == b.s) == (a.text == b.text));
                check((a.s < b.s) == (a.text < b.text));
                check((a.s >= b.text) == (a.text >= b.text));
            }
        }
    }
};

// A short text from the input; NULs and high bytes included.
std::string textFrom(fuzz::Input& in) {
    const std::size_t length = in.byte() % 12;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text.push_back(static_cast<char>(in.byte() % 4 == 0 ? in.byte() : 'a' + in.byte() % 3));
    }
    return text;
}

// The model's text of a string made from `text`: up to its first NUL.
std::string cut(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    Pool pool;
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        const std::uint8_t op = in.byte();
        Slot& a = pool.slots[(op >> 4) % poolSize];
        Slot& b = pool.slots[(op >> 6) % poolSize];
        switch (op % 10) {
            case 0: {  // a new text, by each constructor
                const std::string text = textFrom(in);
                switch (in.byte() % 3) {
                    case 0:
                        a.s = my_string(text.c_str());
                        break;
                    case 1:
                        a.s = my_string(std::string_view(text));
                        break;
                    default:
                        a.s = my_string(text);
                        break;
                }
                a.text = cut(text);
                a.share = pool.nextShare++;
                break;
            }
            case 1:  // copy assignment, self included
                a.s = b.s;
                a.text = b.text;
                a.share = b.share;
                break;
            case 2: {  // move assignment, self included
                const std::string text = b.text;
                const int share = b.share;
                a.s = std::move(b.s);
                if (&a != &b) {
                    b.text.clear();
                    b.share = 0;
                }
                a.text = text;
                a.share = share;
                break;
            }
            case 3: {  // copy construction over a string's place
                my_string copy(b.s);
                a.s = std::move(copy);
                a.text = b.text;
                a.share = b.share;
                break;
            }
            case 4: {  // move construction: the source is left empty
                my_string taken(std::move(b.s));
                const std::string text = b.text;
                const int share = b.share;
                b.text.clear();
                b.share = 0;
                a.s = std::move(taken);
                a.text = text;
                a.share = share;
                break;
            }
            case 5:  // swap
                swap(a.s, b.s);
                std::swap(a.text, b.text);
                std::swap(a.share, b.share);
                break;
            case 6: {  // a write, checked or into a shared buffer
                const int index = static_cast<int>(in.byte()) - 2;
                const char c = static_cast<char>(in.byte() % 5 == 0 ? 0 : 'A' + in.byte() % 3);
                const bool valid = a.share != 0 && index >= 0 && static_cast<std::size_t>(index) < a.text.size();
                try {
                    a.s.setChar(index, c);
                    check(valid);
                } catch (const std::out_of_range&) {
                    check(!valid);
                    break;
                }
                if (pool.holders(a.share) > 1) {
                    a.share = pool.nextShare++;
                }
                a.text[static_cast<std::size_t>(index)] = c;
                a.text = cut(a.text);
                break;
            }
            case 7: {  // a read, checked and unchecked
                const int index = static_cast<int>(in.byte()) - 2;
                const bool valid = a.share != 0 && index >= 0 && static_cast<std::size_t>(index) < a.text.size();
                char read = 0;
                try {
                    read = a.s.getChar(index);
                    check(valid);
                } catch (const std::out_of_range&) {
                    check(!valid);
                }
                if (valid) {
                    const std::size_t at = static_cast<std::size_t>(index);
                    check(read == a.text[at] && a.s[at] == a.text[at]);
                }
                break;
            }
            case 8:  // back to the empty text
                a.s = my_string();
                a.text.clear();
                a.share = 0;
                break;
            default:  // comparisons with a C string
                check((a.s == b.text.c_str()) == (a.text == b.text));
                check((a.s < b.text.c_str()) == (a.text < b.text));
                break;
        }
        pool.checkAll();
    }
    return 0;
}
