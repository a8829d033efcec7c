#include "console/ConsoleDialogue.h"

#include <iostream>

int main() {
    return RunConsoleDialogue(std::cin, std::cout, std::cerr);
}
