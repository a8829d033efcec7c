#pragma once

#include <cstdio>
#include <iosfwd>

// The last step of each program: flushes `out` and `file` (the C stream under it), and when
// anything written to either was lost (a full device, a closed descriptor), writes one line
// "<program>: cannot write standard output" to `err` and returns 1. Otherwise returns
// `status` unchanged.
namespace bump_arenas {

int FinishOutput(const char* program, int status, std::ostream& out, std::FILE* file, std::ostream& err);

}  // namespace bump_arenas
