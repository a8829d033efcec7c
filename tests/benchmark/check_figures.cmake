# Driven by the check_figures_fixtures test: PYTHON, SCRIPT, DIR, WORK. The checker must accept blocks that
# quote printed lines in order within a build's jitter (and skip blocks of other commands),
# and refuse each kind of stale block, naming its line; a file with no block of the command
# is refused too, since a lost marker would otherwise check nothing.
function(run_check out_status out_errors)
  execute_process(COMMAND "${PYTHON}" "${SCRIPT}" --command "tool  --instructions" --output "${DIR}/output.txt" ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  set(${out_status} "${status}" PARENT_SCOPE)
  set(${out_errors} "${output}${errors}" PARENT_SCOPE)
endfunction()

set(failures "")
run_check(status errors "${DIR}/current.md")
if(NOT status STREQUAL "0" OR NOT errors MATCHES "3 quoted lines are what tool --instructions prints")
  string(APPEND failures "current.md refused (${status}):\n${errors}\n")
endif()

run_check(status errors "${DIR}/current.md" "${DIR}/stale.md")
if(NOT status STREQUAL "1")
  string(APPEND failures "stale.md: status ${status}, expected 1\n")
endif()
# The count moved, the verdict changed, the order broke, the block went missing.
foreach(line 6 12 19 23)
  if(NOT errors MATCHES "stale\\.md:${line}: ")
    string(APPEND failures "stale.md:${line} not reported\n")
  endif()
endforeach()
if(errors MATCHES "current\\.md:")
  string(APPEND failures "current.md reported among the stale ones\n")
endif()

run_check(status errors "${DIR}/output.txt")
if(NOT status STREQUAL "1" OR NOT errors MATCHES "no block of .* is marked as printed by tool --instructions")
  string(APPEND failures "a file without a block of the command was accepted (${status}):\n${errors}\n")
endif()

# --update rewrites moved counts from the output, row by row, and the block then passes.
configure_file("${DIR}/moved.md" "${WORK}/moved.md" COPYONLY)
run_check(status errors --update "${WORK}/moved.md")
run_check(status errors "${WORK}/moved.md")
file(READ "${WORK}/moved.md" moved)
if(NOT status STREQUAL "0" OR NOT moved MATCHES "int        bAllocator             5.63      \\+0.13\nint.loop   bAllocator            12.99      \\+4.00!\n")
  string(APPEND failures "--update did not bring moved.md up to date (${status}):\n${moved}\n${errors}\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}\nlast output:\n${errors}")
endif()
