#include "sharedref/shared_coord_demo.h"

#include <iostream>

int main() {
    return runSharedCoordDemo(std::cout);
}
