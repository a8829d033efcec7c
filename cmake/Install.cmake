# Installs the programs, the public headers and a CMake package (find_package(bump_arenas)).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

get_property(bump_install_targets GLOBAL PROPERTY BUMP_INSTALL_TARGETS)
if(bump_install_targets)
  install(TARGETS ${bump_install_targets}
    EXPORT bump_arenasTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/bump_arenas)
  install(EXPORT bump_arenasTargets NAMESPACE bump_arenas:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/bump_arenas)
  configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/bump_arenasConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/bump_arenasConfig.cmake"
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/bump_arenas)
  write_basic_package_version_file("${PROJECT_BINARY_DIR}/bump_arenasConfigVersion.cmake"
    COMPATIBILITY SameMajorVersion)
  install(FILES "${PROJECT_BINARY_DIR}/bump_arenasConfig.cmake" "${PROJECT_BINARY_DIR}/bump_arenasConfigVersion.cmake"
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/bump_arenas)
  # fixture_discover_tests, for the packages' users.
  install(FILES "${PROJECT_SOURCE_DIR}/cmake/FixtureDiscoverTests.cmake" "${PROJECT_SOURCE_DIR}/cmake/FixtureAddTests.cmake"
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/bump_arenas)
endif()
