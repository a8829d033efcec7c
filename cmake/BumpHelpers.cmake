# bump_install(target...): marks targets for installation and for the exported CMake package.
function(bump_install)
  set_property(GLOBAL APPEND PROPERTY BUMP_INSTALL_TARGETS ${ARGN})
endfunction()
