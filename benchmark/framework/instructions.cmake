cmake_minimum_required(VERSION 3.25)

# Instructions per item of every fixture_compare case under callgrind: exact and the same
# from run to run, where the times move with the machine. Each case runs alone with fixed
# iterations (--instructions); everything its function (locCase...) executes is counted,
# GoogleTest's RUN_ALL_TESTS around the timed loop included. Run by the fixture_instructions target.
foreach(required VALGRIND PROGRAM WORKDIR)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "instructions.cmake needs -D${required}=...")
  endif()
endforeach()
file(MAKE_DIRECTORY "${WORKDIR}")

# Sets <out> to the instructions per item of case <name> ("fixture/passing_check").
function(count_case out name)
  string(REPLACE "/" "_" stem "${name}")
  set(profile "${WORKDIR}/${stem}.callgrind")
  set(json "${WORKDIR}/${stem}.json")
  file(REMOVE "${profile}" "${json}")
  execute_process(COMMAND "${VALGRIND}" --tool=callgrind "--callgrind-out-file=${profile}" --collect-atstart=no
      "--toggle-collect=*locCase*"
      "${PROGRAM}" --instructions "--benchmark_filter=^${name}(/|$)" "--benchmark_out=${json}"
      --benchmark_out_format=json
    OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: the callgrind run failed (${status})\n${errors}")
  endif()
  file(STRINGS "${profile}" totals REGEX "^(summary|totals): [0-9]+")
  list(GET totals 0 total)
  string(REGEX REPLACE "^[a-z]+: " "" total "${total}")

  file(READ "${json}" report)
  string(JSON iterations GET "${report}" benchmarks 0 iterations)
  string(JSON per_iteration GET "${report}" benchmarks 0 per_iteration)
  string(REGEX REPLACE "\\..*" "" per_iteration "${per_iteration}")
  # Tenths, since CMake's arithmetic is integral.
  math(EXPR tenths "10 * ${total} / (${iterations} * ${per_iteration})")
  set(${out} ${tenths} PARENT_SCOPE)
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/table_helpers.cmake")

function(tenths_text out tenths)
  math(EXPR whole "${tenths} / 10")
  math(EXPR fraction "${tenths} % 10")
  set(${out} "${whole}.${fraction}" PARENT_SCOPE)
endfunction()

message("Instructions per item under callgrind; ! marks a missed target (ours fewer)")
message("case                                   fixture     GoogleTest  GoogleTest/ours")
foreach(row "passing_check:passing_check:one passing check"
            "failing_check:failing_check:one failing check with its message"
            "empty_test_in_run:empty_test_in_run:an empty test in a run"
            "empty_test_in_program_run:empty_test_in_run:the same through fixture_main's runner")
  string(REPLACE ":" ";" row "${row}")
  list(GET row 0 ours)
  list(GET row 1 theirs)
  list(GET row 2 label)
  count_case(ours_tenths "fixture/${ours}")
  count_case(theirs_tenths "gtest/${theirs}")
  ratio_text(ratio ${theirs_tenths} ${ours_tenths})
  if(NOT ours_tenths LESS theirs_tenths)
    string(APPEND ratio "!")
  endif()
  tenths_text(ours_text ${ours_tenths})
  tenths_text(theirs_text ${theirs_tenths})
  pad(label "${label}" 39)
  pad(ours_text "${ours_text}" 12)
  pad(theirs_text "${theirs_text}" 12)
  message("${label}${ours_text}${theirs_text}${ratio}")
endforeach()
