# On Windows the demo runs from the folder of vantrel.exe itself: beside it
# everything it loads, so that the folder can be copied to another machine as
# it is. Included by the top-level CMakeLists.txt.
#
#   plugins.cfg, plugins/   the OpenGL render systems built and the image codec
#   resources.cfg, media/,  the sample configuration and a copy of the demo's
#   framework-media/        media and of the framework's
#   *.dll                   the engine's libraries and, with MinGW, its C++
#                           runtime (with MSVC the user installs the runtime)
#
# That folder is the build folder with a single-configuration generator
# (Ninja, Makefiles), and the configuration's own folder with a
# multi-configuration one (Visual Studio, Ninja Multi-Config): build/Release/,
# build/Debug/, each with its own copy of the run files.
get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(multi_config)
  set(RUN_DIR ${CMAKE_BINARY_DIR}/$<CONFIG>)
else()
  set(RUN_DIR ${CMAKE_BINARY_DIR})
endif()

# plugins.cfg names the run folder's own plug-in folder: the engine resolves
# a folder starting with "." against the folder of plugins.cfg.
set(run_files ${CMAKE_BINARY_DIR}/run-files)
set(engine_plugin_dir ${OGRE_PLUGIN_DIR})
set(OGRE_PLUGIN_DIR ./plugins)
# With one configuration they are made in the run folder itself, where a
# configure keeps a user's edits; with several, made once and copied into each.
if(multi_config)
  set(cfg_dir ${run_files})
  set(copied_cfgs ${run_files}/plugins.cfg ${run_files}/resources.cfg)
else()
  set(cfg_dir ${RUN_DIR})
  set(copied_cfgs "")
endif()
vantrel_keep_run_file(${CMAKE_SOURCE_DIR}/config/plugins.cfg.in ${cfg_dir}/plugins.cfg)
set(OGRE_PLUGIN_DIR ${engine_plugin_dir})
vantrel_keep_run_file(${CMAKE_SOURCE_DIR}/config/resources.cfg.in ${cfg_dir}/resources.cfg)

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
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RUN_DIR}/plugins
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${copied_cfgs} ${run_libraries} ${RUN_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${run_plugins} ${OGRE_PLUGIN_DIR}/Codec_STBI.dll
          ${RUN_DIR}/plugins
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/media ${RUN_DIR}/media
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/framework/media ${RUN_DIR}/framework-media
  COMMENT "Filling the run folder: configuration, libraries, plug-ins, media"
  VERBATIM)
