cmake_policy(VERSION 3.25)
# Compiles each header under PREFIX/include alone, with COMPILER at STANDARD and every
# warning a consumer may turn on made an error; after the header, the standard-library code
# of ORDINARY (comparisons of views and strings with literals, streams, containers, hashes),
# in the global namespace and inside a namespace, which the header must leave meaning what
# it means without it. All failures are listed, not just the first.
file(GLOB_RECURSE headers RELATIVE "${PREFIX}/include" "${PREFIX}/include/*.h")
if(NOT headers)
  message(FATAL_ERROR "No headers under ${PREFIX}/include")
endif()
file(MAKE_DIRECTORY "${WORKDIR}")
set(failures "")
foreach(header IN LISTS headers)
  string(MAKE_C_IDENTIFIER "${header}" name)
  set(source "${WORKDIR}/${name}.cpp")
  file(WRITE "${source}" "#include <${header}>\n\n")
  foreach(standard_header IN ITEMS algorithm functional map memory optional set sstream string string_view
      unordered_map utility vector)
    file(APPEND "${source}" "#include <${standard_header}>\n")
  endforeach()
  file(APPEND "${source}" "\n#include \"${ORDINARY}\"\n\nnamespace user_code {\n#include \"${ORDINARY}\"\n}\n")
  execute_process(
    COMMAND "${COMPILER}" -std=${STANDARD} -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Wconversion
      -Wsign-conversion -Wold-style-cast -Werror -I "${PREFIX}/include" "${source}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(APPEND failures "<${header}>:\n${out}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${COMPILER} -std=${STANDARD}:\n${failures}")
endif()
list(LENGTH headers count)
message(STATUS "${count} headers compile alone, and leave ordinary code as it is, with ${COMPILER} -std=${STANDARD}")
