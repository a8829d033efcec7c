#include "common/FinishOutput.h"
#include "console/ConsoleDialogue.h"

#include <iostream>

int main() {
    const int status = RunConsoleDialogue(std::cin, std::cout, std::cerr);
    return FinishOutput("bump_console", status, std::cout, stdout, std::cerr);
}
