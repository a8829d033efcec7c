#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

#include <iostream>

namespace bump_arenas {

/// The release policy of temp_ref by default: the last handle of a share writes
/// "Release Memory: <address>" to std::cout, then an end of line, before the object goes.
struct announce_release {
    /// Writes the release line for `object` (null included) to std::cout.
    template <typename T>
    static void on_release(const T* object) {
        std::cout << "Release Memory: " << static_cast<const void*>(object) << std::endl;
    }
};

}  // namespace bump_arenas
