#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

#include <type_traits>
#include <utility>

namespace bump_arenas::detail {

/// Builds one T in `block` from `args`: with parentheses where T has a matching constructor,
/// with braces otherwise, so that aggregates work too. Shared by both arenas' create.
template <typename T, typename... Args>
T* construct_at(void* block, Args&&... args) {
    if constexpr (std::is_constructible<T, Args&&...>::value) {
        return ::new (block) T(std::forward<Args>(args)...);
    } else {
        return ::new (block) T{std::forward<Args>(args)...};
    }
}

}  // namespace bump_arenas::detail
