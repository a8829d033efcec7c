#include "benchmark/compare/compare_cases.h"

namespace compare {

void RegisterArenaCases() {}

void PrintArenaTable(const Timings&, std::ostream&) {}

}  // namespace compare
