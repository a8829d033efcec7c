#include "cowstring/cow_text_demo.h"

#include <iostream>

int main() {
    return runCowTextDemo(std::cout);
}
