#include "benchmark/bench.h"
#include "benchmark/workloads.h"
#include "common/FinishOutput.h"

#include <iostream>
#include <string>

int main() {
    bench::Run(std::string("Small block benchmark"), smallBlockBench);
    bench::Run(std::string("Large block benchmark"), largeBlockBench);
    bench::Run(std::string("Mixed block benchmark"), mixedBlockBench);
    bench::Run(std::string("Allocation and reset benchmark"), allocateReset);
    bench::Run(std::string("Stress test benchmark"), stressTest);
    return FinishOutput("bump_perf", 0, std::cout, stdout, std::cerr);
}
