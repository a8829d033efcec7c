#pragma once

#include <cstddef>
#include <iosfwd>

// Runs each of the `count` groups, in order, at the most detailed level; every group runs
// whatever the results before it. The report goes through TestFixture::Print and the
// tests' own texts to standard output. Returns the exit status: 0 when every group passed,
// 1 otherwise. An exception that leaves a test ends the run: `err` is told which test it
// was in, and the status is 1.
int RunCheckGroups(const char* const* groups, std::size_t count, std::ostream& err);
