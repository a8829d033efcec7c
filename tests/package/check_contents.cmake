cmake_policy(VERSION 3.25)
# Checks what one install of the libraries component holds, given either a prefix (PREFIX)
# or a Debian package (DEB, listed with DPKG_DEB -c, its files under usr/). LIBDIR is the
# install's library folder. Only headers, archives and package files may be there: no
# program, no demo's or benchmark's header or archive; and the files a user needs must be.
if(DEFINED DEB)
  execute_process(COMMAND "${DPKG_DEB}" -c "${DEB}" OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${DPKG_DEB} -c ${DEB} failed")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(files "")
  foreach(line IN LISTS lines)
    # The path is the last field; directories end with a slash.
    if(line MATCHES " \\./usr/([^ ]*[^/ ])$")
      list(APPEND files "${CMAKE_MATCH_1}")
    elseif(line MATCHES " \\./([^ ]*)$" AND NOT CMAKE_MATCH_1 MATCHES "^(usr/.*)?/?$")
      list(APPEND files "${CMAKE_MATCH_1}")
    endif()
  endforeach()
else()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
endif()

set(allowed
  "^include/bump_arenas/[A-Za-z_/]+\\.h$"
  "^${LIBDIR}/libbump_arenas_[a-z_]+\\.a$"
  "^${LIBDIR}/cmake/bump_arenas/[A-Za-z_-]+\\.cmake$"
  "^${LIBDIR}/pkgconfig/bump_arenas\\.pc$")
# The programs' own headers and archives, which share the folders of the libraries.
set(forbidden
  "/benchmark/" "bench" "workloads" "PerfProgram" "cow_text" "shared_demo_script" "shared_text"
  "shared_coord" "/point\\.h$" "ConsoleDialogue" "CheckGroups" "FinishOutput" "_output")
set(errors "")
foreach(file IN LISTS files)
  set(ok FALSE)
  foreach(pattern IN LISTS allowed)
    if(file MATCHES "${pattern}")
      set(ok TRUE)
    endif()
  endforeach()
  foreach(pattern IN LISTS forbidden)
    if(file MATCHES "${pattern}")
      set(ok FALSE)
    endif()
  endforeach()
  if(NOT ok)
    string(APPEND errors "  not part of the libraries: ${file}\n")
  endif()
endforeach()
foreach(needed
    include/bump_arenas/arenas.h include/bump_arenas/fixture.h include/bump_arenas/sharing.h
    include/bump_arenas/allocator/bAllocator.h include/bump_arenas/allocator/downBump.h
    include/bump_arenas/fixture/TestFixture.h include/bump_arenas/cowstring/my_string.h
    include/bump_arenas/sharedref/temp_ref.h
    ${LIBDIR}/libbump_arenas_allocator.a ${LIBDIR}/libbump_arenas_fixture.a
    ${LIBDIR}/libbump_arenas_fixture_main.a ${LIBDIR}/libbump_arenas_cowstring.a
    ${LIBDIR}/cmake/bump_arenas/bump_arenasConfig.cmake ${LIBDIR}/pkgconfig/bump_arenas.pc)
  if(NOT needed IN_LIST files)
    string(APPEND errors "  missing: ${needed}\n")
  endif()
endforeach()
if(errors)
  list(JOIN files "\n  " all)
  message(FATAL_ERROR "${errors}Everything found:\n  ${all}")
endif()
list(LENGTH files count)
message(STATUS "${count} files, all of them the libraries'")
