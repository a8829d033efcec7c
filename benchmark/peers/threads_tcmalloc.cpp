// bump_peers_tcmalloc: the threads workload on tcmalloc (gperftools), in a program of its own,
// since its library replaces malloc and operator new for the whole process. Same workload, same
// team, same freeing as bump_peers' malloc/free row.
#include "benchmark/peers/threads_workload.h"

#include <benchmark/benchmark.h>
#include <gperftools/tcmalloc.h>

int main(int argc, char** argv) {
    peers::registerThreads("tcmalloc", [] {
        return peers::freeingPeer([](std::size_t size) { return tc_malloc(size); }, [](void* p) { tc_free(p); });
    });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
