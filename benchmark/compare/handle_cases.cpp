#include "benchmark/compare/compare_cases.h"

namespace compare {

void RegisterHandleCases() {}

void PrintHandleTable(const Timings&, std::ostream&) {}

}  // namespace compare
