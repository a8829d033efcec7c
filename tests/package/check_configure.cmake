cmake_policy(VERSION 3.25)
# What configuring needs. SOURCE is the tree, WORKDIR a scratch folder.
# - The lib preset looks for no package and no program but the compiler, so g++, CMake and
#   Ninja are all it needs.
# - A preset whose optional package is missing stops at once, naming the package and the
#   option that builds without the part that needs it.
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
set(trace "${WORKDIR}/lib-trace.json")
execute_process(COMMAND "${CMAKE_COMMAND}" --preset lib -S "${SOURCE}" -B "${WORKDIR}/lib"
    --trace-format=json-v1 "--trace-redirect=${trace}"
  WORKING_DIRECTORY "${SOURCE}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the lib preset does not configure:\n${out}")
endif()
string(REPLACE "." "[.]" source_pattern "${SOURCE}")
file(STRINGS "${trace}" searches REGEX "\"cmd\":\"find_")
set(errors "")
foreach(search IN LISTS searches)
  if(search MATCHES "\"file\":\"${source_pattern}/" AND NOT search MATCHES "\"args\":\\[\"bump_compiler\"")
    string(APPEND errors "  the lib preset looks for something: ${search}\n")
  endif()
endforeach()

# name; the variable that hides the package; what the message must say
set(cases
  "GoogleTest|-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON|GoogleTest was not found [(]Debian package: libgtest-dev libgmock-dev[)][.] Install it, or configure with -DBUMP_BUILD_TESTS=OFF"
  "Google Benchmark|-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON|Google Benchmark was not found [(]Debian package: libbenchmark-dev[)][.] Install it, or configure with -DBUMP_BUILD_BENCHMARKS=OFF")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 hide)
  list(GET case 2 expected)
  string(MAKE_C_IDENTIFIER "${name}" folder)
  execute_process(COMMAND "${CMAKE_COMMAND}" --preset default -S "${SOURCE}" -B "${WORKDIR}/${folder}" "${hide}"
    WORKING_DIRECTORY "${SOURCE}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \n]+" " " flat "${out}")
  if(status EQUAL 0)
    string(APPEND errors "  without ${name} the default preset still configures\n")
  elseif(NOT flat MATCHES "${expected}")
    string(APPEND errors "  without ${name}, not the message expected:\n${out}\n")
  endif()
endforeach()
if(errors)
  message(FATAL_ERROR "${errors}")
endif()
message(STATUS "the lib preset needs nothing but the compiler; each missing package is named with its option")
