# On Windows the demo runs from the build folder itself: vantrel.exe and,
# beside it, everything it loads, so that the folder can be copied to another
# machine as it is. Included by the top-level CMakeLists.txt.
#
#   plugins.cfg, plugins/   the OpenGL render systems built and the image codec
#   resources.cfg, media/   the sample configuration and a copy of the media
#   *.dll                   the engine's libraries and, with MinGW, its C++
#                           runtime (with MSVC the user installs the runtime)
set(RUN_DIR ${CMAKE_BINARY_DIR})

# plugins.cfg names the run folder's own plug-in folder: the engine resolves
# a folder starting with "." against the folder of plugins.cfg.
set(engine_plugin_dir ${OGRE_PLUGIN_DIR})
set(OGRE_PLUGIN_DIR ./plugins)
configure_file(${CMAKE_SOURCE_DIR}/config/plugins.cfg.in ${RUN_DIR}/plugins.cfg @ONLY)
set(OGRE_PLUGIN_DIR ${engine_plugin_dir})
configure_file(${CMAKE_SOURCE_DIR}/config/resources.cfg ${RUN_DIR}/resources.cfg COPYONLY)

set(run_libraries $<TARGET_FILE:OgreMain> $<TARGET_FILE:OgreOverlay> $<TARGET_FILE:OgreBites>
                  $<TARGET_FILE:OgreRTShaderSystem>)
if(MINGW)
  foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${runtime_path}" OR NOT EXISTS "${runtime_path}")
      message(FATAL_ERROR "The compiler does not know where ${runtime} is")
    endif()
    list(APPEND run_libraries ${runtime_path})
  endforeach()
endif()

set(run_plugins ${VANTREL_RENDER_SYSTEMS})
list(TRANSFORM run_plugins PREPEND ${OGRE_PLUGIN_DIR}/)
list(TRANSFORM run_plugins APPEND .dll)

add_custom_target(run_folder ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${run_libraries} ${RUN_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RUN_DIR}/plugins
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${run_plugins} ${OGRE_PLUGIN_DIR}/Codec_STBI.dll
          ${RUN_DIR}/plugins
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/media ${RUN_DIR}/media
  COMMENT "Filling the run folder: libraries, plug-ins, media"
  VERBATIM)
