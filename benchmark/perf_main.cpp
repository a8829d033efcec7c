/*
 * Runs the perf program, then turns lost standard output into exit status 1.
 */
#include "benchmark/PerfProgram.h"
#include "common/FinishOutput.h"

#include <iostream>

int main() {
    const int status = bump_arenas::RunPerfProgram(std::cerr);
    return bump_arenas::FinishOutput("bump_perf", status, std::cout, stdout, std::cerr);
}
