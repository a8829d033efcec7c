#pragma once

/// \file
/// The arenas and their standard-library adaptors in one include.

// Written for its installed place, include/bump_arenas/, beside the part folders.
#include "allocator/arena_allocator.h"
#include "allocator/arena_resource.h"
#include "allocator/bAllocator.h"
#include "allocator/downBump.h"
