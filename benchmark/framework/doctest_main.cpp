// doctest's own main, for the programs that the build and process comparisons measure.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>
