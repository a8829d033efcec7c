cmake_minimum_required(VERSION 3.25)

# The build of one file of COUNT tests with CHECKS passing checks each, in our framework,
# GoogleTest, doctest and Catch2: the wall-clock compile time of the file alone, ROUNDS
# times, the four interleaved in every round, and the size of the stripped program linked
# with each framework's main. Run by the fixture_build_compare target.
set(frameworks fixture gtest doctest catch2)
foreach(required CXX STRIP GENERATOR WORKDIR SOURCE_DIR FIXTURE_LIBRARY FIXTURE_MAIN GTEST_INCLUDE GTEST_LIBRARY
                 GTEST_MAIN DOCTEST_MAIN CATCH2_MAIN)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "build_compare.cmake needs -D${required}=...")
  endif()
endforeach()
if(NOT DEFINED COUNT)
  set(COUNT 1000)
endif()
if(NOT DEFINED CHECKS)
  set(CHECKS 10)
endif()
if(NOT DEFINED ROUNDS)
  set(ROUNDS 5)
endif()
set(flags -std=c++17 -O2 -DNDEBUG)
file(MAKE_DIRECTORY "${WORKDIR}")

# Each framework's include directory, and what its program links besides the tests:
# ours and GoogleTest's static archives, doctest's and Catch2's main compiled here with the
# same flags as the tests (they are headers only).
set(fixture_include "${SOURCE_DIR}")
set(fixture_link "${FIXTURE_MAIN}" "${FIXTURE_LIBRARY}")
set(gtest_include "${GTEST_INCLUDE}")
set(gtest_link "${GTEST_MAIN}" "${GTEST_LIBRARY}")
foreach(peer doctest catch2)
  string(TOUPPER ${peer} upper)
  set(${peer}_include /usr/include)
  set(${peer}_link "${WORKDIR}/${peer}_main.o")
  execute_process(COMMAND ${CXX} ${flags} -c ${${upper}_MAIN} -o ${WORKDIR}/${peer}_main.o COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Microseconds since the epoch.
function(now_us out)
  string(TIMESTAMP stamp "%s%f")
  set(${out} ${stamp} PARENT_SCOPE)
endfunction()

foreach(framework IN LISTS frameworks)
  execute_process(COMMAND ${CMAKE_COMMAND} -DFRAMEWORK=${framework} -DGROUP=Generated -DCOUNT=${COUNT}
      -DCHECKS=${CHECKS} -DOUTPUT=${WORKDIR}/${framework}_tests.cpp -P ${GENERATOR}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Rounds of the four compiles; the order moves by one each round.
foreach(round RANGE 1 ${ROUNDS})
  math(EXPR shift "(${round} - 1) % 4")
  set(order ${frameworks})
  if(shift GREATER 0)
    foreach(step RANGE 1 ${shift})
      list(POP_FRONT order first)
      list(APPEND order ${first})
    endforeach()
  endif()
  foreach(framework IN LISTS order)
    set(object "${WORKDIR}/${framework}_tests.o")
    file(REMOVE "${object}")
    now_us(start)
    execute_process(COMMAND ${CXX} ${flags} -I${${framework}_include} -c ${WORKDIR}/${framework}_tests.cpp -o ${object}
      COMMAND_ERROR_IS_FATAL ANY)
    now_us(end)
    math(EXPR elapsed "(${end} - ${start}) / 1000")
    list(APPEND ${framework}_times ${elapsed})
  endforeach()
endforeach()

foreach(framework IN LISTS frameworks)
  set(program "${WORKDIR}/${framework}_tests")
  execute_process(COMMAND ${CXX} ${WORKDIR}/${framework}_tests.o ${${framework}_link} -pthread -o ${program}
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${STRIP} -o ${program}.stripped ${program} COMMAND_ERROR_IS_FATAL ANY)
  file(SIZE "${program}.stripped" ${framework}_bytes)
  # The program must pass its tests, or the figures are of something else.
  execute_process(COMMAND ${program} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} did not pass its ${COUNT} tests (status ${status})")
  endif()
endforeach()

execute_process(COMMAND ${CXX} --version OUTPUT_VARIABLE version)
string(REGEX REPLACE "\n.*" "" version "${version}")
include("${CMAKE_CURRENT_LIST_DIR}/table_helpers.cmake")

# Sets <out> to "median [fastest-slowest]" of a list and <out>_median to the median.
function(spread out values)
  list(SORT values COMPARE NATURAL)
  list(LENGTH values length)
  math(EXPR middle "${length} / 2")
  math(EXPR last "${length} - 1")
  list(GET values ${middle} median)
  list(GET values 0 low)
  list(GET values ${last} high)
  if(low EQUAL high)
    set(${out} "${median}" PARENT_SCOPE)
  else()
    set(${out} "${median} [${low}-${high}]" PARENT_SCOPE)
  endif()
  set(${out}_median ${median} PARENT_SCOPE)
endfunction()

# One row where the larger is worse, from one comma-separated list of figures to each
# framework: each framework's cell, then the smallest peer's median over ours, and whether
# ours is at most `allowed` hundredths of it.
function(row label allowed)
  pad(line "${label}" 16)
  set(best "")
  foreach(framework IN LISTS frameworks)
    list(POP_FRONT ARGN joined)
    string(REPLACE "," ";" values "${joined}")
    spread(cell "${values}")
    if(framework STREQUAL "fixture")
      set(ours ${cell_median})
    elseif(best STREQUAL "" OR cell_median LESS best)
      set(best ${cell_median})
    endif()
    pad(cell "${cell}" 28)
    string(APPEND line "${cell}")
  endforeach()
  ratio_text(ratio ${best} ${ours})
  math(EXPR limit "${best} * ${allowed} / 100")
  if(ours LESS_EQUAL limit)
    set(verdict "met")
  else()
    set(verdict "missed")
  endif()
  message("${line}${ratio} ${verdict}")
endfunction()

string(JOIN " " shown_flags ${flags})
message("One file of ${COUNT} tests with ${CHECKS} checks each: ${version}, ${shown_flags}")
message("compile: ms, median [fastest-slowest] of ${ROUNDS} interleaved rounds, the file alone; size: stripped bytes,")
message("linked with the framework's main (target: compile within 1.1x of the fastest peer, the smallest size)")
message("                fixture                     GoogleTest                  doctest                     Catch2                      best peer/ours")
string(JOIN "," fixture_list ${fixture_times})
string(JOIN "," gtest_list ${gtest_times})
string(JOIN "," doctest_list ${doctest_times})
string(JOIN "," catch2_list ${catch2_times})
row("compile ms" 110 ${fixture_list} ${gtest_list} ${doctest_list} ${catch2_list})
row("stripped bytes" 100 ${fixture_bytes} ${gtest_bytes} ${doctest_bytes} ${catch2_bytes})
