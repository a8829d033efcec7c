#pragma once

#include <iosfwd>

namespace bump_arenas {

// bump_perf's work: the five workloads through bench::Run, in order, each block on
// std::cout. Returns the exit status: 0 when all five ran; 1 when the heap refused memory
// (an arena's buffer, a name, the durations), after one line "bump_perf: ..." on `err`.
// The blocks printed before stay.
int RunPerfProgram(std::ostream& err);

}  // namespace bump_arenas
