#pragma once

namespace bump_arenas {

/// A release policy for temp_ref that writes nothing: the last handle of a share only
/// deletes the object.
struct quiet_release {
    /// Does nothing.
    template <typename T>
    static void on_release(const T*) noexcept {}
};

}  // namespace bump_arenas
