# Part of the installed package (see VantrelConfig.cmake.in):
#
#   vantrel_add_run_folder(<target> [RESOURCES <folder>...])
#
# Makes plugins.cfg (the engine's render systems and image codec, from the
# engine's plug-in folder) and resources.cfg (the framework's installed media,
# then each RESOURCES folder, taken relative to the calling CMakeLists.txt)
# in the folder <target> is built into, so that the program runs there:
# `cd <that folder> && ./<program>`. The files are made as the framework's own
# run folder makes them (vantrel_keep_run_file): once, and again only when
# what they are made from changed; a user's edits stay.

function(vantrel_add_run_folder target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "RESOURCES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vantrel_add_run_folder: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "vantrel_add_run_folder: ${target} is not a target (call it after add_executable)")
  endif()
  get_property(VANTREL_FRAMEWORK_MEDIA GLOBAL PROPERTY VANTREL_MEDIA_DIR)
  get_property(OGRE_PLUGIN_DIR GLOBAL PROPERTY VANTREL_OGRE_PLUGIN_DIR)
  get_property(RENDER_SYSTEM_PLUGINS GLOBAL PROPERTY VANTREL_RENDER_SYSTEM_PLUGINS)
  get_property(package GLOBAL PROPERTY VANTREL_PACKAGE_DIR)

  set(VANTREL_OWN_RESOURCES "")
  foreach(folder ${arg_RESOURCES})
    get_filename_component(folder "${folder}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    string(APPEND VANTREL_OWN_RESOURCES "FileSystem=${folder}\n")
  endforeach()

  get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    set(folder ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  # A multi-configuration generator builds into a folder per configuration.
  set(folders ${folder})
  if(CMAKE_CONFIGURATION_TYPES)
    list(TRANSFORM CMAKE_CONFIGURATION_TYPES PREPEND "${folder}/" OUTPUT_VARIABLE folders)
  endif()
  foreach(folder ${folders})
    vantrel_keep_run_file(${package}/plugins.cfg.in ${folder}/plugins.cfg)
    vantrel_keep_run_file(${package}/resources.cfg.in ${folder}/resources.cfg)
  endforeach()
endfunction()
