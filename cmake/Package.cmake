# `cpack -G DEB` in the build tree: a Debian package of the libraries component alone,
# bump_arenas-dev, installed under /usr.
set(CPACK_PACKAGE_NAME bump_arenas)
set(CPACK_PACKAGE_VENDOR "bump_arenas")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL libraries)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME bump_arenas-dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "bump_arenas developers <bump_arenas@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_COMPONENT_LIBRARIES_DESCRIPTION
  "Arena allocators, a heap-free test framework, a copy-on-write string and a counted handle: headers, static archives, CMake and pkg-config files")
include(CPack)
