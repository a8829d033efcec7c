# Installs the package in three components:
#   libraries  the headers under include/bump_arenas/, the archives, the CMake package
#              (find_package(bump_arenas)), the pkg-config file bump_arenas.pc, and the
#              licence and changes in share/doc/bump_arenas/;
#   programs   the six programs, in bin/;
#   docs       the API pages, in share/doc/bump_arenas/html/ (docs/CMakeLists.txt).
# A consumer's include root is include/, so every header is <bump_arenas/...>: the part
# folders as in the source tree, except that the downward arena sits beside the upward one
# (<bump_arenas/allocator/downBump.h>), and the umbrella headers of package/ at the top.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Where a header goes below include/bump_arenas/, given its path in the source tree.
set(BUMP_INSTALLED_AS_benchmark/downBump.h allocator/downBump.h)
# The umbrella headers, each with the target that installs it.
set(BUMP_UMBRELLA_allocator package/arenas.h)
set(BUMP_UMBRELLA_fixture package/fixture.h)
set(BUMP_UMBRELLA_cowstring package/sharing.h)

get_property(bump_install_targets GLOBAL PROPERTY BUMP_INSTALL_TARGETS)
set(bump_libraries "")
set(bump_programs "")
foreach(target IN LISTS bump_install_targets)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    list(APPEND bump_programs ${target})
  else()
    list(APPEND bump_libraries ${target})
  endif()
endforeach()

# The libraries alone: every other target (programs, demos, their archives) is built only
# when asked for by name, and no program is installed.
if(NOT BUMP_BUILD_PROGRAMS)
  set(bump_programs "")
  set(directories "${PROJECT_SOURCE_DIR}")
  while(directories)
    list(POP_FRONT directories directory)
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${subdirectories})
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT target IN_LIST bump_libraries AND NOT type MATCHES "^(INTERFACE_LIBRARY|UTILITY)$")
        set_property(TARGET ${target} PROPERTY EXCLUDE_FROM_ALL TRUE)
      endif()
    endforeach()
  endwhile()
endif()

# Each library's headers are staged in the build tree in their installed layout, and that
# copy becomes the target's header set, so that the exported include root is include/.
# The build keeps compiling against the source tree.
set(bump_stage "${PROJECT_BINARY_DIR}/include")
foreach(target IN LISTS bump_libraries)
  get_target_property(headers ${target} HEADER_SET)
  if(NOT headers)
    set(headers "")
  endif()
  if(DEFINED BUMP_UMBRELLA_${target})
    list(APPEND headers "${PROJECT_SOURCE_DIR}/${BUMP_UMBRELLA_${target}}")
  endif()
  set(staged "")
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${header}")
    if(DEFINED BUMP_INSTALLED_AS_${relative})
      set(relative "${BUMP_INSTALLED_AS_${relative}}")
    endif()
    string(REGEX REPLACE "^package/" "" relative "${relative}")
    configure_file("${header}" "${bump_stage}/bump_arenas/${relative}" COPYONLY)
    list(APPEND staged "${bump_stage}/bump_arenas/${relative}")
  endforeach()
  if(staged)
    set_property(TARGET ${target} PROPERTY HEADER_SET "${staged}")
    set_property(TARGET ${target} PROPERTY HEADER_DIRS "${bump_stage}")
  endif()
  target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  # The language level is a usage requirement: a consumer that sets none still gets C++17.
  target_compile_features(${target} INTERFACE cxx_std_17)
endforeach()

if(bump_libraries)
  install(TARGETS ${bump_libraries}
    EXPORT bump_arenasTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT libraries)
  install(EXPORT bump_arenasTargets NAMESPACE bump_arenas:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/bump_arenas
    COMPONENT libraries)
  configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/bump_arenasConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/bump_arenasConfig.cmake"
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/bump_arenas)
  write_basic_package_version_file("${PROJECT_BINARY_DIR}/bump_arenasConfigVersion.cmake"
    COMPATIBILITY SameMajorVersion)
  # fixture_discover_tests, for the package's users.
  install(FILES "${PROJECT_BINARY_DIR}/bump_arenasConfig.cmake" "${PROJECT_BINARY_DIR}/bump_arenasConfigVersion.cmake"
    "${PROJECT_SOURCE_DIR}/cmake/FixtureDiscoverTests.cmake" "${PROJECT_SOURCE_DIR}/cmake/FixtureAddTests.cmake"
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/bump_arenas COMPONENT libraries)

  # pkg-config: every archive but fixture_main's (it holds a main, which a user asks for by
  # name), dependents first. The prefix is found from the file's own place, so the package
  # can be installed anywhere.
  set(pc_libs "")
  foreach(target IN ITEMS cowstring fixture arena allocator)
    if(TARGET ${target} AND target IN_LIST bump_libraries)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "STATIC_LIBRARY")
        get_target_property(name ${target} OUTPUT_NAME)
        string(APPEND pc_libs " -l${name}")
      endif()
    endif()
  endforeach()
  set(pc_cflags "-I\${includedir}")
  if(BUMP_VALGRIND_ANNOTATIONS)
    string(APPEND pc_cflags " -DBUMP_VALGRIND_ANNOTATIONS=1")
  endif()
  file(RELATIVE_PATH pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/bump_arenas.pc.in" "${PROJECT_BINARY_DIR}/bump_arenas.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/bump_arenas.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT libraries)
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT libraries)
endif()

if(bump_programs)
  install(TARGETS ${bump_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
endif()

include(Package)
