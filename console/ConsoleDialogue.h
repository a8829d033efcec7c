#pragma once

#include <cstdio>
#include <iosfwd>

// The bump_console dialogue: asks for a capacity, builds one bAllocator and runs the
// five-item menu over it until the exit item or the end of `in`. The dialogue's texts
// go to `out`; our own diagnostics go to `err`. Returns the exit status: 0 after the exit
// item or at the end of input, 1 when the capacity is unreadable or cannot be had, and 1
// with a message when a read fails: `in` in a bad state, or the error indicator of
// `source`, the C stream under `in` (null when there is none). A write to `out` that fails
// stops the dialogue before its next read, with 1 and no message: the caller, which knows
// what `out` is, reports it.
namespace bump_arenas {

int RunConsoleDialogue(std::istream& in, std::ostream& out, std::ostream& err, std::FILE* source = nullptr);

}  // namespace bump_arenas
