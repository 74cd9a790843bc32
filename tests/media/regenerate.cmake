# Runs the media generator twice into fresh folders and checks that it writes
# the same bytes both times and that they match the files committed in media/
# (the demo's) and framework/media/ (the framework's). A mismatch means the
# generator changed without the media being regenerated (run
# `meshgen media framework/media` from the source tree), or that its output is
# not stable.
#
#   cmake -DGENERATOR=<meshgen> -DMEDIA_DIR=<media> -DFRAMEWORK_MEDIA_DIR=<framework media>
#         -DWORK_DIR=<scratch> -P regenerate.cmake

foreach(var GENERATOR MEDIA_DIR FRAMEWORK_MEDIA_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

# Per output folder: the files it gets and the committed folder they match.
set(demo_generated Cube_d.dds Cube_d.mesh)
set(demo_committed ${MEDIA_DIR})
set(framework_generated StatsPanel.png)
set(framework_committed ${FRAMEWORK_MEDIA_DIR})

file(REMOVE_RECURSE ${WORK_DIR})
foreach(run first second)
  file(MAKE_DIRECTORY ${WORK_DIR}/${run}/demo ${WORK_DIR}/${run}/framework)
  execute_process(COMMAND ${GENERATOR} ${WORK_DIR}/${run}/demo ${WORK_DIR}/${run}/framework
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "generator failed (${status}) on the ${run} run: ${errors}")
  endif()
endforeach()

foreach(part demo framework)
  file(GLOB written RELATIVE ${WORK_DIR}/first/${part} ${WORK_DIR}/first/${part}/*)
  list(SORT written)
  if(NOT written STREQUAL "${${part}_generated}")
    message(FATAL_ERROR "generator wrote [${written}] into the ${part} folder, expected [${${part}_generated}]")
  endif()
  foreach(name ${${part}_generated})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                    ${WORK_DIR}/first/${part}/${name} ${WORK_DIR}/second/${part}/${name} RESULT_VARIABLE differs)
    if(differs)
      message(FATAL_ERROR "${name} differs between two runs of the generator")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                    ${WORK_DIR}/first/${part}/${name} ${${part}_committed}/${name} RESULT_VARIABLE differs)
    if(differs)
      message(FATAL_ERROR "${${part}_committed}/${name} is not what the generator writes now")
    endif()
  endforeach()
endforeach()

# An output folder that cannot be written to is an error, not a silent success.
foreach(missing "${WORK_DIR}/missing/folder;${WORK_DIR}/first/framework"
                "${WORK_DIR}/first/demo;${WORK_DIR}/missing/folder")
  execute_process(COMMAND ${GENERATOR} ${missing} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    message(FATAL_ERROR "generator reported success for a folder that does not exist (${missing})")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "generated media match media/ and framework/media/ (${demo_generated} ${framework_generated})")
