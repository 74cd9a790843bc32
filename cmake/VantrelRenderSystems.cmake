# The render systems the found engine has, in the order the settings dialog
# offers them: the fixed-function GL one first, then those that draw only with
# shaders (the framework starts the engine's run-time shader system for them).
# Sets VANTREL_RENDER_SYSTEMS (the plug-ins' names) and RENDER_SYSTEM_PLUGINS
# (their plugins.cfg lines). Used by the build and by the installed package.
set(VANTREL_RENDER_SYSTEMS)
foreach(system GL GL3Plus GLES2)
  if(OGRE_RenderSystem_${system}_FOUND)
    list(APPEND VANTREL_RENDER_SYSTEMS RenderSystem_${system})
  endif()
endforeach()
if(NOT VANTREL_RENDER_SYSTEMS)
  message(FATAL_ERROR "The rendering library at ${OGRE_PREFIX_DIR} has none of the OpenGL render systems")
endif()
list(TRANSFORM VANTREL_RENDER_SYSTEMS PREPEND "Plugin=" OUTPUT_VARIABLE RENDER_SYSTEM_PLUGINS)
list(JOIN RENDER_SYSTEM_PLUGINS "\n" RENDER_SYSTEM_PLUGINS)
