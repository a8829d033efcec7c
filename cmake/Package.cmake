# `cpack -G DEB` in the build tree: one Debian package, bump-arenas-dev, of the libraries and
# docs components (the API pages when they were built), installed under /usr. Its maintainer
# is whoever packages it: -DBUMP_PACKAGE_MAINTAINER="Name <address>" when configuring.
set(BUMP_PACKAGE_MAINTAINER "" CACHE STRING
  "The Debian package's maintainer, \"Name <address>\"; cpack -G DEB refuses to run without one")
set(CPACK_PACKAGE_NAME bump-arenas)
set(CPACK_PACKAGE_VENDOR "The bump arenas developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL libraries docs)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME bump-arenas-dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BUMP_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libstdc++-12-dev | libc++-dev")
set(CPACK_PACKAGE_DESCRIPTION
  "Arena allocators that hand out memory by moving a cursor, a test framework
that never takes heap memory, a copy-on-write string and a counted handle, for
C++17 and later: the headers, the static archives, the CMake and pkg-config
files and the API pages.")
# The Debian layout of the documentation, made in the staged tree just before packaging.
set(CPACK_BUMP_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/DebianDocs.cmake")
include(CPack)
