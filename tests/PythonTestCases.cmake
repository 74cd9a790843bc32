# The cases of the end-to-end tests written in Python (the test_*.py modules
# of a folder), each made a CTest test of its own. Included by tests/e2e and by
# the Windows stage's project in tests/windows; both set E2E_PYTHON, the
# interpreter the cases are listed and run with.

set(python_test_cases_e2e ${CMAKE_CURRENT_LIST_DIR}/e2e)
set(python_test_cases_with_xvfb ${CMAKE_CURRENT_LIST_DIR}/tools/with-xvfb)

# Sets <out> to the cases of the modules in <folder>, one list item per case
# and X server as tests/e2e/list_cases.py prints them ("case|server|options"),
# and <error> to what the lister said when it failed (empty when it did not;
# <out> is then empty).
function(list_python_test_cases folder out error)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=${python_test_cases_e2e}
            ${E2E_PYTHON} ${python_test_cases_e2e}/list_cases.py ${folder}
    OUTPUT_VARIABLE lines OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_VARIABLE said
    RESULT_VARIABLE result)
  if(result EQUAL 0)
    string(REPLACE "\n" ";" lines "${lines}")
    set(said "")
  else()
    set(lines "")
    if(said STREQUAL "")
      set(said "list_cases.py ended with ${result}")
    endif()
  endif()
  set(${out} "${lines}" PARENT_SCOPE)
  set(${error} "${said}" PARENT_SCOPE)
endfunction()

# add_python_test_cases(<prefix> CASES <line>... RUN <command>...
#                       [WORKING_DIRECTORY <dir>] [ENVIRONMENT <var=value>...]
#                       [PROPERTIES <property> <value>...])
#
# Adds a test for each line of list_python_test_cases: the case
# test_lifecycle.RenderWindowTest.test_x on the server "built_in_fonts"
# becomes <prefix>.lifecycle.RenderWindowTest.test_x.built_in_fonts, which
# runs "with-xvfb <the server's options> <RUN...> <case>" with the given
# environment and test properties.
function(add_python_test_cases prefix)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "WORKING_DIRECTORY" "CASES;RUN;ENVIRONMENT;PROPERTIES")
  foreach(line ${arg_CASES})
    string(REPLACE "|" ";" fields "${line}|")
    list(GET fields 0 case)
    list(GET fields 1 server)
    list(GET fields 2 options)
    separate_arguments(options UNIX_COMMAND "${options}")
    string(REGEX REPLACE "^test_" "" name "${case}")
    if(server)
      string(APPEND name ".${server}")
    endif()
    add_test(NAME ${prefix}.${name}
      COMMAND ${python_test_cases_with_xvfb} ${options} ${arg_RUN} ${case}
      WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
    set_tests_properties(${prefix}.${name} PROPERTIES ${arg_PROPERTIES} ENVIRONMENT "${arg_ENVIRONMENT}")
  endforeach()
endfunction()
