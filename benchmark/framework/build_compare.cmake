cmake_minimum_required(VERSION 3.25)

# The build of one file of COUNT tests with one check each, in our framework and in
# GoogleTest: the best of three wall-clock compile times of the file, and the size of the
# stripped program linked with each framework's main. Run by the fixture_build_compare target.
foreach(required CXX STRIP GENERATOR WORKDIR SOURCE_DIR FIXTURE_LIBRARY FIXTURE_MAIN GTEST_INCLUDE GTEST_LIBRARY GTEST_MAIN)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "build_compare.cmake needs -D${required}=...")
  endif()
endforeach()
if(NOT DEFINED COUNT)
  set(COUNT 1000)
endif()
set(flags -std=c++17 -O2 -DNDEBUG)
file(MAKE_DIRECTORY "${WORKDIR}")

# Microseconds since the epoch.
function(now_us out)
  string(TIMESTAMP stamp "%s%f")
  set(${out} ${stamp} PARENT_SCOPE)
endfunction()

# measure(<framework> <include> <libraries...>): sets <framework>_compile_ms and <framework>_bytes.
function(measure framework include)
  set(source "${WORKDIR}/${framework}_tests.cpp")
  set(object "${WORKDIR}/${framework}_tests.o")
  set(program "${WORKDIR}/${framework}_tests")
  execute_process(COMMAND ${CMAKE_COMMAND} -DFRAMEWORK=${framework} -DGROUP=Generated -DCOUNT=${COUNT}
      -DCHECKS=ON -DOUTPUT=${source} -P ${GENERATOR}
    COMMAND_ERROR_IS_FATAL ANY)

  set(best "")
  foreach(attempt 1 2 3)
    file(REMOVE "${object}")
    now_us(start)
    execute_process(COMMAND ${CXX} ${flags} -I${include} -c ${source} -o ${object} COMMAND_ERROR_IS_FATAL ANY)
    now_us(end)
    math(EXPR elapsed "(${end} - ${start}) / 1000")
    if(best STREQUAL "" OR elapsed LESS best)
      set(best ${elapsed})
    endif()
  endforeach()

  execute_process(COMMAND ${CXX} ${object} ${ARGN} -pthread -o ${program} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${STRIP} -o ${program}.stripped ${program} COMMAND_ERROR_IS_FATAL ANY)
  file(SIZE "${program}.stripped" bytes)
  # The program must pass its tests, or the figures are of something else.
  execute_process(COMMAND ${program} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} did not pass its ${COUNT} tests (status ${status})")
  endif()
  set(${framework}_compile_ms ${best} PARENT_SCOPE)
  set(${framework}_bytes ${bytes} PARENT_SCOPE)
endfunction()

measure(fixture "${SOURCE_DIR}" "${FIXTURE_MAIN}" "${FIXTURE_LIBRARY}")
measure(gtest "${GTEST_INCLUDE}" "${GTEST_MAIN}" "${GTEST_LIBRARY}")

execute_process(COMMAND ${CXX} --version OUTPUT_VARIABLE version)
string(REGEX REPLACE "\n.*" "" version "${version}")
include("${CMAKE_CURRENT_LIST_DIR}/table_helpers.cmake")

# One row of figures where the larger is worse; the target is that ours is the smaller.
function(row label fixture gtest)
  ratio_text(ratio ${gtest} ${fixture})
  if(fixture LESS gtest)
    set(verdict "met")
  else()
    set(verdict "missed")
  endif()
  pad(label "${label}" 24)
  pad(fixture "${fixture}" 12)
  pad(gtest "${gtest}" 12)
  pad(ratio "${ratio}" 17)
  message("${label}${fixture}${gtest}${ratio}${verdict}")
endfunction()

string(JOIN " " shown_flags ${flags})
message("One file of ${COUNT} tests with one check each: ${version}, ${shown_flags}")
message("compile: best of 3 wall-clock runs of the file alone; size: stripped, linked with the framework's main")
message("(target: ours smaller and quicker to compile)")
message("                        fixture     GoogleTest  GoogleTest/ours  target")
row("compile ms" ${fixture_compile_ms} ${gtest_compile_ms})
row("stripped bytes" ${fixture_bytes} ${gtest_bytes})
