# Runs the media generator twice into fresh folders and checks that it writes
# the same bytes both times and that they match the files committed in media/.
# A mismatch means the generator changed without the media being regenerated
# (run `meshgen media` from the source tree), or that its output is not stable.
#
#   cmake -DGENERATOR=<meshgen> -DMEDIA_DIR=<media> -DWORK_DIR=<scratch> -P regenerate.cmake

foreach(var GENERATOR MEDIA_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

set(generated Cube_d.dds Cube_d.mesh StatsPanel.png)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/first ${WORK_DIR}/second)

foreach(run first second)
  execute_process(COMMAND ${GENERATOR} ${WORK_DIR}/${run}
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "generator failed (${status}) on the ${run} run: ${errors}")
  endif()
endforeach()

file(GLOB written RELATIVE ${WORK_DIR}/first ${WORK_DIR}/first/*)
list(SORT written)
if(NOT written STREQUAL "${generated}")
  message(FATAL_ERROR "generator wrote [${written}], expected [${generated}]")
endif()

foreach(name ${generated})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                  ${WORK_DIR}/first/${name} ${WORK_DIR}/second/${name} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${name} differs between two runs of the generator")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                  ${WORK_DIR}/first/${name} ${MEDIA_DIR}/${name} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "media/${name} is not what the generator writes now")
  endif()
endforeach()

# An output folder that cannot be written to is an error, not a silent success.
execute_process(COMMAND ${GENERATOR} ${WORK_DIR}/missing/folder
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(status EQUAL 0)
  message(FATAL_ERROR "generator reported success for a folder that does not exist")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "generated media match media/ (${generated})")
