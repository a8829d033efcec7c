cmake_minimum_required(VERSION 3.25)

# Instructions per item of every fixture_compare case under callgrind: exact and the same
# from run to run, where the times move with the machine. Each case runs alone with fixed
# iterations (--instructions); everything its function (locCase...) executes is counted,
# each framework's run around the timed loop included. Run by the fixture_instructions target.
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

# -DPASSING_AT_MOST=<tenths>: only our passing check, on the test's thread, which must cost no
# more than that (the fixture_check_instructions test).
if(DEFINED PASSING_AT_MOST)
  count_case(ours "fixture/passing_check")
  tenths_text(text ${ours})
  tenths_text(limit ${PASSING_AT_MOST})
  if(ours GREATER PASSING_AT_MOST)
    message(FATAL_ERROR "a passing check costs ${text} instructions, more than ${limit}")
  endif()
  message("a passing check costs ${text} instructions (at most ${limit})")
  return()
endif()

set(peers gtest doctest catch2)
message("Instructions per item under callgrind; best peer/ours is the fewest of the peers over ours (target: ours fewest)")
message("case                                   fixture     GoogleTest  doctest     Catch2      best peer/ours")
# Each row: our case, the peers' case, its label and, where not all three have it, the peers
# that do (joined by commas).
foreach(row "passing_check:passing_check:one passing check"
            "passing_check_on_another_thread:passing_check_on_another_thread:the same on another thread:gtest"
            "failing_check:failing_check:one failing check with its message"
            "passing_equal:passing_equal:one passing CHECK(a == b)"
            "passing_equal_condition:passing_equal:the same as TEST_CONDITION(a == b)"
            "passing_equal_require:passing_equal:the same as REQUIRE(a == b)"
            "failing_equal:failing_equal:one failing CHECK(a == b), both values"
            "empty_test_in_run:empty_test_in_run:an empty test in a run"
            "empty_test_in_program_run:empty_test_in_run:the same through fixture_main's runner")
  string(REPLACE ":" ";" row "${row}")
  list(GET row 0 ours)
  list(GET row 1 theirs)
  list(GET row 2 label)
  set(row_peers ${peers})
  list(LENGTH row length)
  if(length GREATER 3)
    list(GET row 3 row_peers)
    string(REPLACE "," ";" row_peers "${row_peers}")
  endif()
  count_case(ours_tenths "fixture/${ours}")
  set(fixture_${ours} ${ours_tenths})
  tenths_text(text ${ours_tenths})
  pad(label "${label}" 39)
  pad(text "${text}" 12)
  set(line "${label}${text}")
  set(best "")
  foreach(peer IN LISTS peers)
    if(NOT peer IN_LIST row_peers)
      pad(text "-" 12)
      string(APPEND line "${text}")
      continue()
    endif()
    # The peers' runs are the same in both rows: counted once.
    if(NOT DEFINED ${peer}_${theirs})
      count_case(${peer}_${theirs} "${peer}/${theirs}")
    endif()
    set(tenths ${${peer}_${theirs}})
    if(best STREQUAL "" OR tenths LESS best)
      set(best ${tenths})
    endif()
    tenths_text(text ${tenths})
    pad(text "${text}" 12)
    string(APPEND line "${text}")
  endforeach()
  ratio_text(ratio ${best} ${ours_tenths})
  if(ours_tenths LESS best)
    string(APPEND ratio " met")
  else()
    string(APPEND ratio " missed")
  endif()
  message("${line}${ratio}")
endforeach()

# The expression check against the condition check that keeps no values, measured alike
# (target: within 2 instructions of it, and at most 9).
math(EXPR beyond "${fixture_passing_equal} - ${fixture_passing_equal_condition}")
tenths_text(expression_text ${fixture_passing_equal})
tenths_text(condition_text ${fixture_passing_equal_condition})
if(beyond LESS_EQUAL 20 AND fixture_passing_equal LESS_EQUAL 90)
  set(verdict met)
else()
  set(verdict missed)
endif()
message("CHECK(a == b) ${expression_text} against TEST_CONDITION(a == b) ${condition_text} instructions "
        "(target: within 2.0 and at most 9.0): ${verdict}")
