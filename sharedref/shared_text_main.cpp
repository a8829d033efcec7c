#include "common/FinishOutput.h"
#include "sharedref/shared_text_demo.h"

#include <iostream>

int main() {
    // The release line, written as the script ends, goes to std::cout too.
    return bump_arenas::FinishOutput("shared_text_demo", runSharedTextDemo(std::cout), std::cout, stdout, std::cerr);
}
