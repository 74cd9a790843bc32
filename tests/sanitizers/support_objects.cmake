# Links a support object (an OBJECT library) into every executable of the
# project, wherever it is defined. Call it deferred, once the whole tree has
# been read:
#   cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}
#     CALL vantrel_link_support_object ${CMAKE_SOURCE_DIR} <object library>)
function(vantrel_link_support_object dir object)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:${object}>)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    vantrel_link_support_object(${sub} ${object})
  endforeach()
endfunction()
