#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

/// \file
/// The copy-on-write string and the counted handle in one include.

// Written for its installed place, include/bump_arenas/, beside the part folders.
#include "cowstring/my_string.h"
#include "sharedref/temp_ref.h"
