# Finds the OIS input library where there is no pkg-config (Windows), by its
# header and library:
#
#   OIS_ROOT (variable or environment)  the folder with include/ and lib/
#                                       (an OIS SDK, or OIS's build and install)
#
# Defines OIS_FOUND, OIS_INCLUDE_DIR, OIS_LIBRARY and the target OIS::OIS. On
# Windows a static OIS needs the DirectInput and COM libraries it calls; the
# target brings them.
find_path(OIS_INCLUDE_DIR OIS.h PATH_SUFFIXES OIS ois include/OIS include/ois include)
find_library(OIS_LIBRARY NAMES OIS OIS_static PATH_SUFFIXES lib lib/Release)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OIS REQUIRED_VARS OIS_LIBRARY OIS_INCLUDE_DIR)

if(OIS_FOUND AND NOT TARGET OIS::OIS)
  add_library(OIS::OIS UNKNOWN IMPORTED GLOBAL)
  set_target_properties(OIS::OIS PROPERTIES
    IMPORTED_LOCATION "${OIS_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${OIS_INCLUDE_DIR}")
  if(WIN32)
    set_property(TARGET OIS::OIS PROPERTY INTERFACE_LINK_LIBRARIES dinput8 dxguid ole32 oleaut32 wbemuuid uuid)
  endif()
endif()
mark_as_advanced(OIS_INCLUDE_DIR OIS_LIBRARY)
