# The framework as a CMake package, made by `cmake --install`:
#
#   include/vantrel/                 the framework's headers and those of the
#                                    platform adapter and engine guards
#   lib/                             libvantrel_framework.a, libvantrel_platform.a,
#                                    libvantrel_engineguards.a
#   lib/cmake/Vantrel/               VantrelConfig.cmake, its version file, the
#                                    exported targets (Vantrel::framework, ...),
#                                    vantrel_add_run_folder and the templates
#                                    of plugins.cfg and resources.cfg
#   share/vantrel/media/             the framework's media
#   share/vantrel/plugins.cfg,       a run folder's configuration for a user to
#   share/vantrel/resources.cfg      copy, naming the installed media
#
# A project then needs only find_package(Vantrel) and
# target_link_libraries(<its program> Vantrel::framework); see the README.
# Included by the top-level CMakeLists.txt.
include(CMakePackageConfigHelpers)

set(VANTREL_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vantrel)
set(VANTREL_MEDIA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/vantrel/media)

foreach(library framework platform engineguards)
  set_target_properties(${library} PROPERTIES OUTPUT_NAME vantrel_${library})
endforeach()
install(TARGETS framework platform engineguards EXPORT VantrelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(folder framework platform engineguards)
  file(GLOB headers ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vantrel)
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/framework/media/ DESTINATION ${VANTREL_MEDIA_INSTALL_DIR})

install(EXPORT VantrelTargets NAMESPACE Vantrel:: DESTINATION ${VANTREL_PACKAGE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/VantrelConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/VantrelConfig.cmake
  INSTALL_DESTINATION ${VANTREL_PACKAGE_DIR}
  PATH_VARS VANTREL_MEDIA_INSTALL_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/VantrelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/VantrelConfig.cmake ${CMAKE_BINARY_DIR}/package/VantrelConfigVersion.cmake
              ${CMAKE_SOURCE_DIR}/cmake/VantrelRunFolder.cmake ${CMAKE_SOURCE_DIR}/cmake/VantrelRunFiles.cmake
              ${CMAKE_SOURCE_DIR}/cmake/VantrelRenderSystems.cmake
              ${CMAKE_SOURCE_DIR}/config/plugins.cfg.in ${CMAKE_SOURCE_DIR}/config/resources.cfg.in
        DESTINATION ${VANTREL_PACKAGE_DIR})
if(WIN32)
  # No pkg-config there: the package finds OIS as this build does.
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/FindOIS.cmake DESTINATION ${VANTREL_PACKAGE_DIR})
endif()

# The configuration for a user to copy names the media where they were
# installed: made at install time, when the prefix is known for certain.
install(CODE "
  set(OGRE_PLUGIN_DIR \"${OGRE_PLUGIN_DIR}\")
  set(RENDER_SYSTEM_PLUGINS \"${RENDER_SYSTEM_PLUGINS}\")
  set(VANTREL_FRAMEWORK_MEDIA \"\${CMAKE_INSTALL_PREFIX}/${VANTREL_MEDIA_INSTALL_DIR}\")
  set(VANTREL_OWN_RESOURCES \"# Your program's own locations go here.\")
  foreach(name plugins resources)
    configure_file(\"${CMAKE_SOURCE_DIR}/config/\${name}.cfg.in\"
                   \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/vantrel/\${name}.cfg\" @ONLY)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/vantrel/\${name}.cfg\")
  endforeach()")
