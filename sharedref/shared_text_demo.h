#pragma once

#include <ostream>

// The script of shared_text_demo: shares a plain string between two handles and shows the
// count rise and fall. Writes five lines to `out`; the last handle then writes its release
// line to std::cout. Returns the exit status, 0.
int runSharedTextDemo(std::ostream& out);
