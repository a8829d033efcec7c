#include "common/FinishOutput.h"
#include "sharedref/shared_coord_demo.h"

#include <iostream>

int main() {
    // The release line, written as the script ends, goes to std::cout too.
    return bump_arenas::FinishOutput("shared_coord_demo", runSharedCoordDemo(std::cout), std::cout, stdout, std::cerr);
}
