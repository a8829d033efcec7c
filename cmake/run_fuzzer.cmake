# Driven by add_fuzz_test: WORKDIR (the run's log and any finding) and, after "--", the
# fuzzer with its flags, its corpus and its seed directories.
#
# libFuzzer's own output goes to WORKDIR/fuzzer.log. On a finding the test fails with the
# end of that log (the sanitizer's report) and each input left in WORKDIR, in hex, so the
# test log alone reproduces it: write the bytes to a file and give it to the fuzzer.
set(command "")
set(after_dashes FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_dashes TRUE)
  endif()
endforeach()

file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
set(log "${WORKDIR}/fuzzer.log")
list(POP_FRONT command fuzzer)
execute_process(COMMAND "${fuzzer}" -print_final_stats=1 "-artifact_prefix=${WORKDIR}/" ${command}
  OUTPUT_FILE "${log}" ERROR_FILE "${log}" RESULT_VARIABLE status)

file(READ "${log}" output)
string(REGEX MATCHALL "Done [0-9]+ runs in [0-9]+ second\\(s\\)|stat::(number_of_executed_units|average_exec_per_sec): *[0-9]+"
  stats "${output}")
list(JOIN stats "; " stats)
if(status STREQUAL "0")
  message(STATUS "${stats}")
  return()
endif()

# The report stands at the end of the log, after the progress lines.
string(LENGTH "${output}" length)
set(tail "${output}")
if(length GREATER 20000)
  math(EXPR start "${length} - 20000")
  string(SUBSTRING "${output}" ${start} -1 tail)
endif()
set(found "")
file(GLOB artifacts "${WORKDIR}/*-*")
foreach(artifact IN LISTS artifacts)
  file(READ "${artifact}" bytes HEX)
  file(SIZE "${artifact}" size)
  string(APPEND found "\n--- ${artifact} (${size} bytes, hex) ---\n${bytes}\n")
endforeach()
# Printed as it stands; FATAL_ERROR would reflow the report.
message(NOTICE "--- end of ${log} ---\n${tail}${found}")
message(FATAL_ERROR "${fuzzer} ended with ${status}: a finding, reproduced by the input above")
