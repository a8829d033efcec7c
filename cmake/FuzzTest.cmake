# add_fuzz_test(NAME <fuzzer> SOURCES <file>... LIBRARY <library> SECONDS <n>
#               [SEEDS <dir>] [ARGS <libFuzzer flag>...])
#
# Builds a libFuzzer target over LIBRARY, whose own code is given coverage too so that the
# fuzzer is guided through it, and adds a short run of it as a test. New inputs go to a
# corpus in the build tree, never to the sources; SEEDS is read only. Does nothing unless
# BUMP_BUILD_FUZZERS is on (clang++ only).
function(add_fuzz_test)
  cmake_parse_arguments(F "" "NAME;LIBRARY;SECONDS;SEEDS" "SOURCES;ARGS" ${ARGN})
  if(NOT BUMP_BUILD_FUZZERS)
    return()
  endif()
  target_compile_options(${F_LIBRARY} PRIVATE -fsanitize=fuzzer-no-link)
  add_executable(${F_NAME} ${F_SOURCES})
  target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBRARY})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set(corpus "${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_corpus")
  file(MAKE_DIRECTORY "${corpus}")
  add_test(NAME ${F_NAME}.smoke
    COMMAND ${F_NAME} -max_total_time=${F_SECONDS} -timeout=5 ${F_ARGS} "${corpus}" ${F_SEEDS})
  set_tests_properties(${F_NAME}.smoke PROPERTIES LABELS fuzz TIMEOUT 120)
endfunction()
