cmake_policy(VERSION 3.25)
# Run by cpack on the staged package, before it is packed: the documentation folder takes the
# Debian package's name, the licence becomes its copyright file, and the Debian changelog
# (gzip -9n, as Debian wants it) is written beside it. Refuses a package without a maintainer.
if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
  message(FATAL_ERROR "The Debian package needs a maintainer: configure with "
    "-DBUMP_PACKAGE_MAINTAINER=\"Name <address>\", then run cpack again")
endif()
file(GLOB_RECURSE found "${CPACK_TEMPORARY_DIRECTORY}/LICENSE")
set(licences "")
foreach(file IN LISTS found)
  if(file MATCHES "/usr/${CPACK_BUMP_DOCDIR}/LICENSE$")
    list(APPEND licences "${file}")
  endif()
endforeach()
list(LENGTH licences count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "Expected one ${CPACK_BUMP_DOCDIR}/LICENSE in ${CPACK_TEMPORARY_DIRECTORY}, found: ${licences}")
endif()
get_filename_component(docdir "${licences}" DIRECTORY)
get_filename_component(docroot "${docdir}" DIRECTORY)
set(debian_docdir "${docroot}/${CPACK_DEBIAN_PACKAGE_NAME}")
file(RENAME "${docdir}" "${debian_docdir}")
file(RENAME "${debian_docdir}/LICENSE" "${debian_docdir}/copyright")

string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${debian_docdir}/changelog"
  "${CPACK_DEBIAN_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
  "  * Release ${CPACK_PACKAGE_VERSION}; its changes are listed in CHANGELOG.md beside this file.\n\n"
  " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")
execute_process(COMMAND gzip -9nf "${debian_docdir}/changelog" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip -9n of the changelog failed")
endif()
