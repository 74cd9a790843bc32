# The configuration files of a run folder (plugins.cfg, resources.cfg) are
# the user's to edit: a configure does not undo an edit. Each file is made
# from its template when it is missing, and made again only when the template
# (or what is filled into it) changed since the file was last made. A copy of
# what was made last is kept in the build tree to tell the two apart:
#
#   file missing                            made
#   template unchanged                      left as it is, edited or not
#   template changed, file not edited       made again
#   template changed, file edited           made again; the edited file is
#                                           kept beside it as <file>.edited
#                                           (.edited.1, ... if that is taken),
#                                           and a warning says so
#
# A file from a build tree older than this scheme (no copy kept) counts as
# edited when it differs from what the template makes now.
#
#   vantrel_keep_run_file(<template> <output> [COPYONLY])
#
# The template is filled in as configure_file(... @ONLY) does, from the
# caller's variables; COPYONLY copies it as it is.

# A plain copy: configure_file would make the copy's source a dependency of
# the build system, and file(COPY_FILE) needs CMake 3.21.
function(_vantrel_copy from to)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E copy "${from}" "${to}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot copy ${from} to ${to}")
  endif()
endfunction()

function(vantrel_keep_run_file template output)
  cmake_parse_arguments(PARSE_ARGV 2 arg "COPYONLY" "" "")
  get_filename_component(output "${output}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  string(SHA1 key "${output}")
  get_filename_component(name "${output}" NAME)
  set(kept_dir "${CMAKE_BINARY_DIR}/CMakeFiles/vantrel-run-files/${key}")
  set(made "${kept_dir}/${name}")
  set(fresh "${kept_dir}/${name}.new")
  if(arg_COPYONLY)
    configure_file("${template}" "${fresh}" COPYONLY)
  else()
    configure_file("${template}" "${fresh}" @ONLY)
  endif()

  file(SHA256 "${fresh}" fresh_hash)
  if(EXISTS "${output}")
    file(SHA256 "${output}" output_hash)
  endif()
  if(EXISTS "${made}")
    file(SHA256 "${made}" made_hash)
  endif()

  if(NOT EXISTS "${output}" OR (DEFINED made_hash AND fresh_hash STREQUAL made_hash))
    # Missing, or its template is unchanged: made if missing, else left alone.
    if(NOT EXISTS "${output}")
      _vantrel_copy("${fresh}" "${output}")
    endif()
  elseif(NOT output_hash STREQUAL fresh_hash AND NOT (DEFINED made_hash AND output_hash STREQUAL made_hash))
    # The template changed, and so did the file since it was made: the edit
    # is kept beside the new file.
    set(backup "${output}.edited")
    set(number 0)
    while(EXISTS "${backup}")
      math(EXPR number "${number} + 1")
      set(backup "${output}.edited.${number}")
    endwhile()
    file(RENAME "${output}" "${backup}")
    _vantrel_copy("${fresh}" "${output}")
    message(WARNING "${output} was edited, and its template ${template} has changed since it was made: "
                    "it is made again from the template, and the edited file is kept as ${backup}; "
                    "carry your changes over from there")
  elseif(NOT output_hash STREQUAL fresh_hash)
    # The template changed, the file did not: made again.
    _vantrel_copy("${fresh}" "${output}")
    message(STATUS "${output} made again: its template ${template} has changed")
  endif()
  _vantrel_copy("${fresh}" "${made}")
endfunction()
