#include "sharedref/shared_text_demo.h"

#include <iostream>

int main() {
    return runSharedTextDemo(std::cout);
}
