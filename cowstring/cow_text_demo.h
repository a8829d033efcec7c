#pragma once

#include <ostream>

// The script of cow_text_demo: shares a text between two strings, reads from it, and
// writes into it in place once it is alone again. Writes seven lines to `out`; returns
// the exit status, 0.
int runCowTextDemo(std::ostream& out);
