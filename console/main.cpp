/*
 * Runs the console dialogue, passing stdin so failed reads differ from end of input.
 */
#include "common/FinishOutput.h"
#include "console/ConsoleDialogue.h"

#include <iostream>

int main() {
    const int status = bump_arenas::RunConsoleDialogue(std::cin, std::cout, std::cerr, stdin);
    return bump_arenas::FinishOutput("bump_console", status, std::cout, stdout, std::cerr);
}
