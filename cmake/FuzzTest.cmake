# add_fuzz_test(NAME <fuzzer> SOURCES <file>... LIBRARY <library> [RUNS <n>] [SECONDS <n>]
#               [SEEDS <dir>] [ARGS <libFuzzer flag>...])
#
# Builds a libFuzzer target over LIBRARY, whose own code is given coverage too so that the
# fuzzer is guided through it, and adds a run of RUNS inputs (default 1000000) as a test.
# SECONDS is accepted and ignored: a run is measured in inputs, so it does the same work on
# a fast machine and a slow one. New inputs go to a corpus in the build tree, never to the
# sources; the seeds are read only: SEEDS, and fuzz_seeds/<fuzzer>/ beside the calling
# CMakeLists.txt when it exists. A finding fails the test and prints the input that caused
# it (see cmake/run_fuzzer.cmake). The sanitizer options every fuzzer needs are linked into
# it (tests/fuzz_options.cpp). Does nothing unless BUMP_BUILD_FUZZERS is on (clang++ only).
set(BUMP_FUZZ_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/run_fuzzer.cmake")
set(BUMP_FUZZ_OPTIONS "${CMAKE_CURRENT_LIST_DIR}/../tests/fuzz_options.cpp")

function(add_fuzz_test)
  cmake_parse_arguments(F "" "NAME;LIBRARY;RUNS;SECONDS;SEEDS" "SOURCES;ARGS" ${ARGN})
  if(NOT BUMP_BUILD_FUZZERS)
    return()
  endif()
  if(NOT F_RUNS)
    set(F_RUNS 1000000)
  endif()
  set(seeds ${F_SEEDS})
  if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/fuzz_seeds/${F_NAME}")
    list(APPEND seeds "${CMAKE_CURRENT_SOURCE_DIR}/fuzz_seeds/${F_NAME}")
  endif()
  target_compile_options(${F_LIBRARY} PRIVATE -fsanitize=fuzzer-no-link)
  add_executable(${F_NAME} ${F_SOURCES} ${BUMP_FUZZ_OPTIONS})
  target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBRARY})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set(corpus "${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_corpus")
  file(MAKE_DIRECTORY "${corpus}")
  add_test(NAME ${F_NAME}.run
    COMMAND ${CMAKE_COMMAND} -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_run -P ${BUMP_FUZZ_SCRIPT} --
      $<TARGET_FILE:${F_NAME}> -runs=${F_RUNS} -timeout=5 ${F_ARGS} "${corpus}" ${seeds})
  # Long and independent: started first, side by side with each other.
  set_tests_properties(${F_NAME}.run PROPERTIES LABELS fuzz TIMEOUT 3600 COST 10000)
endfunction()
