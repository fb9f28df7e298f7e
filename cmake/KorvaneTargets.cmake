# korvane_add_folder_library(<target> [LIBS <deps>...])
# Builds one static library from every source file of the calling folder.
# Globbing keeps parallel work on different classes of one folder from
# fighting over a shared source list.
function(korvane_add_folder_library target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  if(NOT sources)
    # A folder whose classes come later still provides its target.
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  korvane_rerun_automoc_on_new_files(${target} "${sources}")
endfunction()

# With Ninja, AUTOMOC re-runs only when a file it already scanned changes, so a
# header added to a globbed folder would never be moc'ed in an existing build
# (undefined vtables at link time). When the set of files changes, removing the
# autogen stamp makes the next build scan the folder again.
function(korvane_rerun_automoc_on_new_files target sources)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_files.txt")
  set(old_sources "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" old_sources)
  endif()
  if(NOT old_sources STREQUAL "${sources}")
    file(WRITE "${list_file}" "${sources}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
  endif()
endfunction()
