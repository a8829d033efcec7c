#include "alloc_checks/CheckGroups.h"
#include "common/FinishOutput.h"

#include <iostream>
#include <iterator>

const char* groups[] = {"Bump"};

int main() {
    // The report goes out through printf, the tests' own texts through std::cout.
    return bump_arenas::FinishOutput("bump_checks", RunCheckGroups(groups, std::size(groups), std::cerr), std::cout,
                                     stdout, std::cerr);
}
