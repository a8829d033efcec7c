#pragma once

#if __cplusplus < 201703L
#error "bump_arenas needs C++17 or later: compile with -std=c++17 (or -std=c++20)"
#endif

/// \file
/// The test framework in one include: tests, checks, fixtures, sections, parameterised
/// tests, the runner and the test program's command line.

// Written for its installed place, include/bump_arenas/, beside the part folders.
#include "fixture/InfoScope.h"
#include "fixture/InfoValues.h"
#include "fixture/JUnitReport.h"
#include "fixture/NamedValue.h"
#include "fixture/SectionScope.h"
#include "fixture/SectionWalk.h"
#include "fixture/StrayChecks.h"
#include "fixture/TestEnded.h"
#include "fixture/TestFilter.h"
#include "fixture/TestFixture.h"
#include "fixture/TestOutcome.h"
#include "fixture/TestProgram.h"
#include "fixture/TypedTest.h"
#include "fixture/ValueTest.h"
