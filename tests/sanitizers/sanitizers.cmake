# Sanitizer builds: everything of ours is compiled with AddressSanitizer and
# UndefinedBehaviorSanitizer, and every executable of ours carries the runtime
# options and the leak suppressions (sanitizer_support.cpp), so a test, a tool
# or the demo started by an end-to-end test behaves the same however it is
# started. Options given in ASAN_OPTIONS, UBSAN_OPTIONS or LSAN_OPTIONS still
# take precedence.
#
#   VANTREL_SANITIZE  address + undefined behaviour, leak checking at exit
#   VANTREL_FUZZ      also builds the libFuzzer targets (needs clang); implies
#                     VANTREL_SANITIZE and adds coverage instrumentation

if(VANTREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VANTREL_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(VANTREL_SANITIZE ON)
endif()

set(sanitizers -fsanitize=address,undefined)
add_compile_options(${sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
add_link_options(${sanitizers})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC's manual warns that sanitizers raise false -Wmaybe-uninitialized
  # reports; with GCC 12 they come from libstdc++'s <regex>. The normal build
  # keeps the warning.
  add_compile_options(-Wno-maybe-uninitialized)
endif()
if(VANTREL_FUZZ)
  # Coverage feedback from our own code; the engine's libraries are not instrumented.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The Mesa software driver that the GL render system ends up in under Xvfb.
find_file(VANTREL_DRI_DRIVER swrast_dri.so
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib/dri NO_DEFAULT_PATH)
if(NOT VANTREL_DRI_DRIVER)
  message(WARNING "swrast_dri.so not found: leak reports from the unloaded GL driver will appear")
  set(VANTREL_DRI_DRIVER "")
endif()

add_library(sanitizer_support OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_support.cpp)
target_compile_definitions(sanitizer_support PRIVATE
  LSAN_SUPPRESSIONS="${CMAKE_CURRENT_LIST_DIR}/lsan.supp"
  KEEP_LOADED_PLUGIN_DIR="${OGRE_PLUGIN_DIR}"
  KEEP_LOADED_DRI_DRIVER="${VANTREL_DRI_DRIVER}")
target_link_libraries(sanitizer_support PRIVATE project_warnings)

# Every executable of the project gets the support object, wherever it is
# defined; this runs once the whole tree has been read.
include(${CMAKE_CURRENT_LIST_DIR}/support_objects.cmake)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}
  CALL vantrel_link_support_object ${CMAKE_SOURCE_DIR} sanitizer_support)
