# Test registration. Every test process runs through run-isolated.sh, which
# gives it a fresh HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and TMPDIR, so no
# test ever sees the user's settings, documents or session folder.

set(KORVANE_TEST_RUNNER "${CMAKE_CURRENT_LIST_DIR}/run-isolated.sh")
set(KORVANE_TEST_TIMEOUT "" CACHE STRING
  "Time limit in seconds for every Qt Test program, for long runs by hand (empty: each test's own)")

# korvane_add_qtest(<name> SOURCES <files>... [LIBS <libs>...] [LABELS <labels>...] [XVFB] [TIMEOUT <s>])
# XVFB runs the test on a virtual X server with Mesa, for OpenGL views.
function(korvane_add_qtest name)
  cmake_parse_arguments(ARG "XVFB" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  # Test names are unique across folders: a second test of the same name
  # would silently replace the first in the test list.
  if(TARGET ${name})
    message(FATAL_ERROR "a second test named ${name} in ${CMAKE_CURRENT_SOURCE_DIR}: test names must be unique")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBS})
  set(mode offscreen)
  if(ARG_XVFB)
    set(mode xvfb)
  endif()
  add_test(NAME ${name} COMMAND "${KORVANE_TEST_RUNNER}" ${mode} $<TARGET_FILE:${name}>)
  set(labels ${ARG_LABELS})
  if(ARG_XVFB)
    list(APPEND labels gl)
  endif()
  if(KORVANE_TEST_TIMEOUT)
    set(ARG_TIMEOUT ${KORVANE_TEST_TIMEOUT})
  elseif(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT})
  # Set by the tests folder for sanitizer builds.
  if(KORVANE_TEST_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${KORVANE_TEST_ENVIRONMENT}")
  endif()
endfunction()

# korvane_add_qtest_folder(LABEL <label> [LIBS <libs>...])
# Registers every tst_*.cpp of the calling folder as its own test executable,
# but those the folder registered by hand before (with other options).
function(korvane_add_qtest_folder)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
  foreach(source ${tests})
    get_filename_component(name "${source}" NAME_WE)
    if(TARGET ${name})
      get_target_property(folder ${name} SOURCE_DIR)
      if(folder STREQUAL CMAKE_CURRENT_SOURCE_DIR)
        continue()
      endif()
    endif()
    korvane_add_qtest(${name} SOURCES "${source}" LIBS ${ARG_LIBS} LABELS ${ARG_LABEL})
  endforeach()
endfunction()
