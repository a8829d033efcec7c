# Run by fixture_discover_tests after a build: PROGRAM, CTEST_FILE, TEST_PREFIX, EXTRA_ARGS,
# PROPERTIES, TIMEOUT. Writes one add_test for every test that `PROGRAM --list` names.
execute_process(COMMAND "${PROGRAM}" ${EXTRA_ARGS} --list
  OUTPUT_VARIABLE listed
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT ${TIMEOUT})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "fixture_discover_tests: ${PROGRAM} --list failed (${status}):\n${errors}")
endif()

# Bracket arguments hold any text; the quotes grow until none of their ends is in it.
function(fixture_bracket text out)
  set(equals "=")
  while(text MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${text}]${equals}]" PARENT_SCOPE)
endfunction()

set(arguments "")
foreach(argument IN LISTS EXTRA_ARGS)
  fixture_bracket("${argument}" quoted)
  string(APPEND arguments " ${quoted}")
endforeach()
set(properties "")
foreach(property IN LISTS PROPERTIES)
  fixture_bracket("${property}" quoted)
  string(APPEND properties " ${quoted}")
endforeach()
fixture_bracket("${PROGRAM}" program)

set(script "")
string(REPLACE "\n" ";" names "${listed}")
foreach(name IN LISTS names)
  if(name STREQUAL "")
    continue()
  endif()
  # A name made by hand may hold characters that a pattern cannot: '?' stands for each.
  string(REGEX REPLACE "[^A-Za-z0-9_.]" "?" pattern "${name}")
  fixture_bracket("${TEST_PREFIX}${name}" test)
  fixture_bracket("--filter=${pattern}" filter)
  string(APPEND script "add_test(${test} ${program}${arguments} ${filter})\n")
  # The program says so on standard error, --quiet or not, when its one test was skipped.
  string(APPEND script "set_tests_properties(${test} PROPERTIES SKIP_REGULAR_EXPRESSION "
    "[==[: every test that ran was skipped]==]${properties})\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
