# What a preset needs beyond CMake, Ninja and a compiler, looked at before anything else: a
# missing package is named, with the option (or the preset) that does without it, instead of
# failing later deep inside the tree.

# bump_missing(WHAT DEBIAN WITHOUT): stops the configure, naming what is missing, its Debian
# package and how to build without the part that needs it.
function(bump_missing what debian without)
  message(FATAL_ERROR "${what} was not found (Debian package: ${debian}). Install it, or ${without}.")
endfunction()

# The compiler a preset names, and the sanitizer and fuzzer runtimes its flags ask for. Before
# project(), since a compiler that cannot link its runtime fails project()'s own check.
if(DEFINED CMAKE_CXX_COMPILER AND NOT DEFINED BUMP_PREREQUISITES_CHECKED)
  find_program(bump_compiler NAMES "${CMAKE_CXX_COMPILER}" NO_CACHE)
  if(NOT bump_compiler)
    if(CMAKE_CXX_COMPILER MATCHES "clang")
      bump_missing("${CMAKE_CXX_COMPILER}" "clang" "use a g++ preset (default, debug, asan-gcc, lib)")
    else()
      bump_missing("${CMAKE_CXX_COMPILER}" "g++" "name another compiler with -DCMAKE_CXX_COMPILER")
    endif()
  endif()
  set(runtime_flags "")
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    separate_arguments(runtime_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
  endif()
  set(probe "int main() { return 0; }\n")
  if(BUMP_BUILD_FUZZERS)
    list(APPEND runtime_flags -fsanitize=fuzzer)
    set(probe "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n")
  endif()
  if(runtime_flags)
    set(probe_source "${CMAKE_BINARY_DIR}/CMakeFiles/bump_runtime_probe.cpp")
    file(WRITE "${probe_source}" "${probe}")
    execute_process(COMMAND "${bump_compiler}" ${runtime_flags} "${probe_source}" -o "${probe_source}.out"
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      if(bump_compiler MATCHES "clang")
        set(package "libclang-rt-14-dev, for clang++ 14")
      else()
        set(package "libasan8 libubsan1 libtsan2, for g++ 12")
      endif()
      if(BUMP_BUILD_FUZZERS)
        set(without "configure with -DBUMP_BUILD_FUZZERS=OFF and without -fsanitize flags (the default or clang preset)")
      else()
        set(without "use a preset without sanitizers (default, clang, debug, lib)")
      endif()
      list(JOIN runtime_flags " " shown)
      bump_missing("The runtime of ${CMAKE_CXX_COMPILER} ${shown}" "${package}" "${without}:\n${output}")
    endif()
  endif()
  set(BUMP_PREREQUISITES_CHECKED TRUE CACHE INTERNAL "")
endif()
