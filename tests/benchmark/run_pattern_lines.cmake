# Driven by the bump_perf transcript test: PROGRAM, EXPECTED.
# Like the shared transcript helper's PATTERN mode, but compared one line at a time:
# CMake's regular expressions hold at most nine groups, and ten {number} fields need twenty.
cmake_policy(SET CMP0007 NEW)  # keep empty lines as list elements
execute_process(COMMAND "${PROGRAM}"
  INPUT_FILE /dev/null
  OUTPUT_VARIABLE actual
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 30)
file(READ "${EXPECTED}" expected)

# Lines may hold ';', which would split a CMake list: swap it out first.
string(REPLACE ";" "<semicolon>" expected_lines "${expected}")
string(REPLACE ";" "<semicolon>" actual_lines "${actual}")
string(REPLACE "\n" ";" expected_lines "${expected_lines}")
string(REPLACE "\n" ";" actual_lines "${actual_lines}")
list(LENGTH expected_lines expected_count)
list(LENGTH actual_lines actual_count)

set(failed FALSE)
if(NOT expected_count EQUAL actual_count)
  set(failed TRUE)
else()
  math(EXPR last "${expected_count} - 1")
  foreach(i RANGE ${last})
    list(GET expected_lines ${i} want)
    list(GET actual_lines ${i} got)
    string(REGEX REPLACE "([][\\\\.*+?^$()|])" "\\\\\\1" pattern "${want}")
    string(REPLACE "{number}" "[-+]?[0-9]+(\\.[0-9]*)?([eE][-+]?[0-9]+)?" pattern "${pattern}")
    if(NOT got MATCHES "^${pattern}$")
      set(failed TRUE)
      break()
    endif()
  endforeach()
endif()

if(failed)
  message(FATAL_ERROR "Output differs from ${EXPECTED}\n"
                      "--- expected ---\n${expected}--- actual ---\n${actual}--- stderr ---\n${errors}")
endif()
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "Exit status ${status}, expected 0\n--- stderr ---\n${errors}")
endif()
