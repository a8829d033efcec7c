#pragma once

#include "benchmark/compare/CollectingReporter.h"

#include <ostream>

// The cases of bump_compare come in families, each in a source file of its own, and each
// family prints its own table of ratios once every case has run.
namespace compare {

// Arena allocations against the floor, std::pmr, malloc and new (arena_cases.cpp).
void RegisterArenaCases();
void PrintArenaTable(const Timings& timings, std::ostream& out);

// temp_ref against std::shared_ptr, my_string against std::string (handle_cases.cpp).
// Registered after the arena cases: its single-threaded shared_ptr runs must come
// before it starts the process's first thread.
void RegisterHandleCases();
void PrintHandleTable(const Timings& timings, std::ostream& out);

}  // namespace compare
