/*
 * Runs the copy-on-write demo, whose status stands unless output was lost.
 */
#include "common/FinishOutput.h"
#include "cowstring/cow_text_demo.h"

#include <iostream>

int main() {
    return bump_arenas::FinishOutput("cow_text_demo", runCowTextDemo(std::cout), std::cout, stdout, std::cerr);
}
