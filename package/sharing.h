#pragma once

/// \file
/// The copy-on-write string and the counted handle in one include.

// Written for its installed place, include/bump_arenas/, beside the part folders.
#include "cowstring/my_string.h"
#include "sharedref/temp_ref.h"
