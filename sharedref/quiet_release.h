#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

namespace bump_arenas {

/// A release policy for temp_ref that writes nothing: the last handle of a share only
/// deletes the object.
struct quiet_release {
    /// Does nothing.
    template <typename T>
    static void on_release(const T*) noexcept {}
};

}  // namespace bump_arenas
