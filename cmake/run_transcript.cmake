# Driven by add_transcript_test: PROGRAM, INPUT, EXPECTED, STATUS, MODE (EXACT or PATTERN).
execute_process(COMMAND "${PROGRAM}"
  INPUT_FILE "${INPUT}"
  OUTPUT_VARIABLE actual
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 30)
file(READ "${EXPECTED}" expected)

set(failed FALSE)
if(MODE STREQUAL "PATTERN")
  # Escape every regex character, then turn the placeholders back into patterns.
  string(REGEX REPLACE "([][\\\\.*+?^$()|])" "\\\\\\1" pattern "${expected}")
  # Group-free patterns: CMake's regex engine allows only nine groups in all.
  string(REPLACE "{number}" "[-+]?[0-9][0-9.eE+-]*" pattern "${pattern}")
  string(REPLACE "{pointer}" "0[x0-9a-f]*" pattern "${pattern}")
  if(NOT actual MATCHES "^${pattern}$")
    set(failed TRUE)
  endif()
elseif(NOT actual STREQUAL expected)
  set(failed TRUE)
endif()

if(failed)
  message(FATAL_ERROR "Output differs from ${EXPECTED}\n"
                      "--- expected ---\n${expected}--- actual ---\n${actual}--- stderr ---\n${errors}")
endif()
if(NOT status STREQUAL "${STATUS}")
  message(FATAL_ERROR "Exit status ${status}, expected ${STATUS}\n--- stderr ---\n${errors}")
endif()
