// Catch2's own main, for the programs that the build and process comparisons measure.
#define CATCH_CONFIG_MAIN
#include <catch2/catch.hpp>
