cmake_policy(VERSION 3.25)
# Runs bump_perf (PROGRAM) under address-space limits from one too small to load it to
# one large enough for every workload. At each, it must either end as usual or say on
# standard error that memory was refused and end with status 1, after whole blocks only;
# an abort with the refusal uncaught, or any other end, fails. At least one limit must
# refuse.
set(refused 0)
foreach(limit RANGE 4096 16384 256)
  execute_process(COMMAND sh -c "ulimit -v ${limit} && exec \"$0\"" "${PROGRAM}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  string(REGEX MATCHALL "\n" lines "${out}")
  list(LENGTH lines line_count)
  math(EXPR partial "${line_count} % 5")
  if(status EQUAL 127 AND err MATCHES "error while loading shared libraries")
    # Too small for the loader: the program never started.
  elseif(err STREQUAL "terminate called without an active exception\n")
    # Too small for the C++ runtime's own reserve for exceptions, taken before main: the
    # refusal cannot even be thrown. Only the narrowest limits above the loader's land here.
  elseif(status EQUAL 0 AND line_count EQUAL 25 AND err STREQUAL "")
  elseif(status EQUAL 1 AND err MATCHES "^bump_perf: [^\n]+\n$" AND partial EQUAL 0)
    math(EXPR refused "${refused} + 1")
  else()
    message(FATAL_ERROR "ulimit -v ${limit}: status ${status}\nstderr: ${err}\nstdout:\n${out}")
  endif()
endforeach()
if(refused EQUAL 0)
  message(FATAL_ERROR "No limit made the heap refuse; the range no longer fits this program")
endif()
message(STATUS "${refused} limits refused memory, each reported")
