# bump_install(target...): marks targets for installation and for the exported CMake package.
# Installed archives carry the project's prefix: allocator becomes libbump_arenas_allocator.a
# (and bump_bench libbump_arenas_bench.a); the target names stay as they are.
function(bump_install)
  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "SHARED_LIBRARY")
      string(REGEX REPLACE "^bump_" "" short_name ${target})
      set_target_properties(${target} PROPERTIES OUTPUT_NAME bump_arenas_${short_name})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY BUMP_INSTALL_TARGETS ${ARGN})
endfunction()
