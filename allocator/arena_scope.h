#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

#include "arena.h"

namespace bump_arenas {

/// Takes a checkpoint of an arena when made and rewinds the arena to it when it goes out of
/// scope, so that everything allocated inside the scope is freed there. Scopes nest. When
/// the arena was meanwhile reset, released, or rewound past the scope's mark, there is
/// nothing left to free and the scope's end does nothing.
/// \code
/// bump_arenas::arena a;
/// for (int request = 0; request < 3; ++request) {
///     bump_arenas::arena_scope scope(a);          // one request's memory
///     auto* lines = a.create<std::vector<std::string>>(4, "line");
///     char* buffer = a.allocAligned<char>(512);
/// }                                               // freed here, the vector destroyed
/// \endcode
/// A container on the arena made before the scope must not grow inside it: its new buffer
/// would be the scope's, freed at the brace while the container still holds it.
class arena_scope {
public:
    /// Takes a checkpoint of `a`, which must outlive the scope; throws std::bad_alloc when
    /// the checkpoint's record cannot be had.
    explicit arena_scope(arena& a) : owner_(&a), mark_(a.checkpoint()) {}

    /// Rewinds the arena to where it stood before the scope, the checkpoint's own record
    /// included.
    ~arena_scope() { owner_->rewind_to(mark_, true); }

    /// Not copyable: one scope rewinds once.
    arena_scope(const arena_scope&) = delete;
    /// Not copyable.
    arena_scope& operator=(const arena_scope&) = delete;

    /// The checkpoint taken when the scope was made.
    const arena::mark& checkpoint() const noexcept { return mark_; }

private:
    arena* owner_;
    arena::mark mark_;
};

}  // namespace bump_arenas
