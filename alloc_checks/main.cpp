#include "alloc_checks/CheckGroups.h"

#include <iostream>
#include <iterator>

const char* groups[] = {"Bump"};

int main() {
    return RunCheckGroups(groups, std::size(groups), std::cerr);
}
