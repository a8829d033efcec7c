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

# add_valgrind_test(NAME <name> COMMAND <target> [INPUT <file>] [STATUS <code>])
#
# Runs the program under Valgrind's memcheck with INPUT on standard input; any memory error
# or definite/indirect leak fails the test, and so does an exit status other than STATUS
# (default 0). Skipped in sanitizer builds and where Valgrind
# is not installed.
find_program(BUMP_VALGRIND valgrind)

function(add_valgrind_test)
  cmake_parse_arguments(V "" "NAME;COMMAND;INPUT;STATUS" "" ${ARGN})
  if(BUMP_SANITIZED OR NOT BUMP_VALGRIND)
    return()
  endif()
  if(NOT V_INPUT)
    set(V_INPUT /dev/null)
  endif()
  if(NOT DEFINED V_STATUS)
    set(V_STATUS 0)
  endif()
  add_test(NAME ${V_NAME}
    COMMAND sh -c "\"$0\" --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \"$1\" < \"$2\" > /dev/null; test $? -eq $3"
      ${BUMP_VALGRIND} $<TARGET_FILE:${V_COMMAND}> ${V_INPUT} ${V_STATUS})
  set_tests_properties(${V_NAME} PROPERTIES LABELS valgrind TIMEOUT 120)
endfunction()

# add_lost_output_test(NAME <name> COMMAND <target> [INPUT <file>])
#
# Runs the program twice with INPUT (or an empty input) on standard input, once writing to a
# full device and once with standard output closed. Each run must end with a non-zero exit
# status and exactly one line on standard error.
function(add_lost_output_test)
  cmake_parse_arguments(L "" "NAME;COMMAND;INPUT" "" ${ARGN})
  if(NOT L_INPUT)
    set(L_INPUT /dev/null)
  endif()
  foreach(sink full closed)
    if(sink STREQUAL "full")
      set(redirect ">/dev/full")
    else()
      set(redirect ">&-")
    endif()
    # Exactly one line: one newline, and it is the last byte.
    set(err "${CMAKE_CURRENT_BINARY_DIR}/${L_NAME}.${sink}.stderr")
    add_test(NAME ${L_NAME}.${sink}
      COMMAND sh -c "\"$0\" <\"$1\" 2>\"$2\" ${redirect}; status=$?; cat \"$2\"; echo \"exit status $status\"; test $status -ne 0 && test \"$(wc -l <\"$2\")\" -eq 1 && test -z \"$(tail -c 1 \"$2\")\""
        $<TARGET_FILE:${L_COMMAND}> ${L_INPUT} ${err})
    set_tests_properties(${L_NAME}.${sink} PROPERTIES LABELS lost_output TIMEOUT 60)
  endforeach()
endfunction()
