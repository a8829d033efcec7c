#include "benchmark/PerfProgram.h"

#include "benchmark/bench.h"
#include "benchmark/workloads.h"

#include <new>
#include <ostream>
#include <string>

namespace bump_arenas {

int RunPerfProgram(std::ostream& err) {
    // The stress workload ends its own runs on its full arena's std::bad_alloc; one that
    // gets here came from the heap.
    try {
        bench::Run(std::string("Small block benchmark"), smallBlockBench);
        bench::Run(std::string("Large block benchmark"), largeBlockBench);
        bench::Run(std::string("Mixed block benchmark"), mixedBlockBench);
        bench::Run(std::string("Allocation and reset benchmark"), allocateReset);
        bench::Run(std::string("Stress test benchmark"), stressTest);
    } catch (const std::bad_alloc& refused) {
        err << "bump_perf: out of memory (" << refused.what() << ")" << std::endl;
        return 1;
    }
    return 0;
}

}  // namespace bump_arenas
