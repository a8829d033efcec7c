# add_transcript_test(NAME <name> COMMAND <target> EXPECTED <file>
#                     [INPUT <file>] [STATUS <code>] [PATTERN])
#
# Runs the program with INPUT (or an empty input) on standard input and compares its
# standard output with EXPECTED byte for byte, and its exit status with STATUS (default 0).
# With PATTERN, EXPECTED may hold the placeholders {number} (a decimal or %g number) and
# {pointer} (an address as the stream writes one); every other byte still matches exactly.
set(BUMP_TRANSCRIPT_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/run_transcript.cmake")

function(add_transcript_test)
  cmake_parse_arguments(T "PATTERN" "NAME;COMMAND;INPUT;EXPECTED;STATUS" "" ${ARGN})
  if(NOT T_INPUT)
    set(T_INPUT /dev/null)
  endif()
  if(NOT DEFINED T_STATUS)
    set(T_STATUS 0)
  endif()
  if(T_PATTERN)
    set(mode PATTERN)
  else()
    set(mode EXACT)
  endif()
  add_test(NAME ${T_NAME}
    COMMAND ${CMAKE_COMMAND}
      -DPROGRAM=$<TARGET_FILE:${T_COMMAND}>
      -DINPUT=${T_INPUT}
      -DEXPECTED=${T_EXPECTED}
      -DSTATUS=${T_STATUS}
      -DMODE=${mode}
      -P ${BUMP_TRANSCRIPT_SCRIPT})
  set_tests_properties(${T_NAME} PROPERTIES LABELS transcript TIMEOUT 60)
endfunction()
