#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

/// \file
/// The arenas and their standard-library adaptors in one include: the growing arena and its
/// scopes and the arena that threads share (target bump_arenas::arena), the two fixed arenas and the adaptors
/// (bump_arenas::allocator, bump_arenas::downbump).

// Written for its installed place, include/bump_arenas/, beside the part folders.
#include "allocator/arena.h"
#include "allocator/arena_allocator.h"
#include "allocator/arena_resource.h"
#include "allocator/arena_scope.h"
#include "allocator/bAllocator.h"
#include "allocator/concurrent_arena.h"
#include "allocator/downBump.h"
