# fixture_discover_tests(<target> [TEST_PREFIX <prefix>] [EXTRA_ARGS <arg>...]
#                        [PROPERTIES <name> <value>...] [DISCOVERY_TIMEOUT <seconds>])
#
# For a test program that links fixture_main: after every build of <target> the program is
# run with EXTRA_ARGS and --list, and each test that it lists becomes a CTest test of its
# own, named <prefix>Group.Name, which runs the program with EXTRA_ARGS and
# --filter=Group.Name; so `ctest -R Group.Name` runs that one test. A --filter among
# EXTRA_ARGS therefore also limits which tests are added. PROPERTIES are set on every
# test added, after SKIP_REGULAR_EXPRESSION, which makes CTest show a test that FIXTURE_SKIP
# ended as skipped (the program says so on standard error, also with --quiet). A target may be given to it more than once (with other EXTRA_ARGS or another
# TEST_PREFIX, say); each call adds its own tests.
function(fixture_discover_tests target)
  cmake_parse_arguments(D "" "TEST_PREFIX;DISCOVERY_TIMEOUT" "EXTRA_ARGS;PROPERTIES" ${ARGN})
  if(NOT D_DISCOVERY_TIMEOUT)
    set(D_DISCOVERY_TIMEOUT 30)
  endif()
  # Each call writes files of its own: one output may have only one rule.
  get_property(calls TARGET ${target} PROPERTY FIXTURE_DISCOVER_CALLS)
  if(NOT calls)
    set(calls 0)
  endif()
  math(EXPR calls "${calls} + 1")
  set_property(TARGET ${target} PROPERTY FIXTURE_DISCOVER_CALLS ${calls})
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_fixture_tests_${calls}.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_fixture_include_${calls}.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
      -D "PROGRAM=$<TARGET_FILE:${target}>"
      -D "CTEST_FILE=${ctest_file}"
      -D "TEST_PREFIX=${D_TEST_PREFIX}"
      -D "EXTRA_ARGS=${D_EXTRA_ARGS}"
      -D "PROPERTIES=${D_PROPERTIES}"
      -D "TIMEOUT=${D_DISCOVERY_TIMEOUT}"
      -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/FixtureAddTests.cmake"
    BYPRODUCTS "${ctest_file}"
    VERBATIM)
  # CTest reads the list the last build wrote; before the first build it says so.
  file(WRITE "${include_file}"
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
