// A test program of BUMP_SCALE_TESTS empty tests, each in a group of its own: what the
// runner's per-test cost is at that many registered tests. main from fixture_main.
#include "tests/fixture/ManyTests.h"

ManyTests<BUMP_SCALE_TESTS> scale(BUMP_SCALE_TESTS);
