# ThreadSanitizer build (VANTREL_TSAN): everything of ours is instrumented and
# runs on the rendering library built with ThreadSanitizer too
# (scripts/build-tsan-engine builds it once and prints its prefix; give that
# as VANTREL_TSAN_ENGINE). Our code is still compiled against the installed
# engine's headers, whose build settings that engine was checked to share;
# only the libraries linked and loaded are the instrumented ones: the core,
# the overlay component and the plug-ins the programs load. Every executable
# gets tsan_support.cpp, which stops a process that loads the uninstrumented
# engine after all.

add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
add_link_options(-fsanitize=thread)

set(VANTREL_TSAN_ENGINE "" CACHE PATH
  "Prefix of the rendering library built with ThreadSanitizer (printed by scripts/build-tsan-engine)")
if(NOT EXISTS "${VANTREL_TSAN_ENGINE}/.complete")
  message(FATAL_ERROR "VANTREL_TSAN runs on the engine built with ThreadSanitizer, and "
    "VANTREL_TSAN_ENGINE='${VANTREL_TSAN_ENGINE}' is not a complete one. Build it and configure with\n"
    "  -DVANTREL_TSAN_ENGINE=\"$(scripts/build-tsan-engine | tail -1)\"")
endif()

# Where the installed engine keeps its core and its plug-ins, for the test
# that a program of this build refuses them.
get_target_property(configurations OgreMain IMPORTED_CONFIGURATIONS)
list(GET configurations 0 configuration)
get_target_property(location OgreMain IMPORTED_LOCATION_${configuration})
get_filename_component(VANTREL_INSTALLED_ENGINE_LIBRARY "${location}" REALPATH)
set(VANTREL_INSTALLED_PLUGIN_DIR "${OGRE_PLUGIN_DIR}")

# The imported engine targets, pointed at the instrumented files: links then
# name those (same sonames) and the run path leads to them.
foreach(library OgreMain OgreOverlay)
  get_target_property(configurations ${library} IMPORTED_CONFIGURATIONS)
  foreach(configuration IN LISTS configurations)
    get_target_property(location ${library} IMPORTED_LOCATION_${configuration})
    get_filename_component(name "${location}" NAME)
    set(instrumented "${VANTREL_TSAN_ENGINE}/lib/${name}")
    if(NOT EXISTS "${instrumented}")
      message(FATAL_ERROR "The instrumented engine in ${VANTREL_TSAN_ENGINE} has no ${name}")
    endif()
    set_target_properties(${library} PROPERTIES IMPORTED_LOCATION_${configuration} "${instrumented}")
  endforeach()
endforeach()
# The plug-in folder of every plugins.cfg made here and of the plug-ins the
# tests and tools load by path.
set(OGRE_PLUGIN_DIR "${VANTREL_TSAN_ENGINE}/lib/OGRE")
foreach(plugin RenderSystem_GL Codec_STBI)
  if(NOT EXISTS "${OGRE_PLUGIN_DIR}/${plugin}.so")
    message(FATAL_ERROR "The instrumented engine in ${VANTREL_TSAN_ENGINE} has no ${plugin}.so")
  endif()
endforeach()

# The render systems of the plugins.cfg made here: those the instrumented
# engine has (it is built with the fixed-function GL one alone).
set(instrumented_render_systems)
foreach(system IN LISTS VANTREL_RENDER_SYSTEMS)
  if(EXISTS "${OGRE_PLUGIN_DIR}/${system}.so")
    list(APPEND instrumented_render_systems ${system})
  endif()
endforeach()
set(VANTREL_RENDER_SYSTEMS ${instrumented_render_systems})
list(TRANSFORM VANTREL_RENDER_SYSTEMS PREPEND "Plugin=" OUTPUT_VARIABLE RENDER_SYSTEM_PLUGINS)
list(JOIN RENDER_SYSTEM_PLUGINS "\n" RENDER_SYSTEM_PLUGINS)

add_library(tsan_support OBJECT ${CMAKE_CURRENT_LIST_DIR}/tsan_support.cpp)
target_compile_definitions(tsan_support PRIVATE
  TSAN_SUPPRESSIONS="${CMAKE_CURRENT_LIST_DIR}/tsan.supp"
  TSAN_ENGINE_DIR="${VANTREL_TSAN_ENGINE}")
target_link_libraries(tsan_support PRIVATE project_warnings ${CMAKE_DL_LIBS})
include(${CMAKE_CURRENT_LIST_DIR}/support_objects.cmake)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}
  CALL vantrel_link_support_object ${CMAKE_SOURCE_DIR} tsan_support)
