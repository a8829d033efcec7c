# Driven by the bump_perf_does_its_work test: VALGRIND, ANNOTATE, PROGRAM, WORKDIR.
# Counts instructions under callgrind and checks that every workload still performs its
# allocations and takes and releases its arena, rather than timing an emptied function.
set(profile "${WORKDIR}/bump_perf.callgrind")
file(REMOVE "${profile}")
execute_process(COMMAND "${VALGRIND}" --tool=callgrind "--callgrind-out-file=${profile}" "${PROGRAM}"
  OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "callgrind run failed (${status})\n${errors}")
endif()
execute_process(COMMAND "${ANNOTATE}" --inclusive=no --tree=calling --threshold=100 "${profile}"
  OUTPUT_VARIABLE report ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "callgrind_annotate failed (${status})\n${errors}")
endif()

# Every allocation is at least a comparison, a branch and a subtraction; an allocation the
# optimiser deleted costs nothing. Each workload runs ten times.
set(per_allocation 4)
set(failures "")
foreach(entry smallBlockBench:100 largeBlockBench:100 mixedBlockBench:150 allocateReset:50 stressTest:65)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 allocations)
  # The function's own instructions, with alloc inlined: "9,218 ( 0.44%)  *  ???:name() [".
  if(NOT report MATCHES "([0-9,]+) \\([ 0-9.]+%\\)  \\*  [^\n]*:${name}\\(\\) \\[")
    string(APPEND failures "${name}: not in the profile\n")
    continue()
  endif()
  string(REPLACE "," "" own "${CMAKE_MATCH_1}")
  math(EXPR wanted "10 * ${allocations} * ${per_allocation}")
  math(EXPR per_call "${own} / 10")
  message(STATUS "${name}: ${per_call} instructions per call for ${allocations} allocations")
  if(own LESS wanted)
    string(APPEND failures "${name}: ${own} instructions in ten calls, expected at least ${wanted}\n")
  endif()
endforeach()

# Ten runs of five workloads, each taking and releasing one buffer with new[] and delete[].
foreach(op "new\\[\\]\\(unsigned long\\)" "delete\\[\\]\\(void\\*\\)")
  string(REGEX MATCHALL ">   [^\n]*:operator ${op} \\(([0-9]+)x\\)" calls "${report}")
  set(total 0)
  foreach(call IN LISTS calls)
    string(REGEX REPLACE ".*\\(([0-9]+)x\\)$" "\\1" n "${call}")
    math(EXPR total "${total} + ${n}")
  endforeach()
  message(STATUS "operator ${op}: ${total} calls")
  if(NOT total EQUAL 50)
    string(APPEND failures "operator ${op}: ${total} calls, expected 50\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
