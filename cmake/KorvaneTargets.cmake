# korvane_add_folder_library(<target> [SOURCES <files>...] [LIBS <deps>...])
# Builds one static library from the listed files of the calling folder.
# A folder whose classes come later (no SOURCES) still provides its target.
# The repo root is the one include directory (set at the top level), so every
# include names its folder.
function(korvane_add_folder_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()

# korvane_stage_plugin(<target> <folder>)
# Builds a plug-in module into <stage>/Plugins/<folder>, where start-up finds
# it, and makes it part of the staged installation (the korvane_stage target).
function(korvane_stage_plugin target folder)
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${KORVANE_PLUGINS_DIR}/${folder}")
  set_property(GLOBAL APPEND PROPERTY KORVANE_STAGED_PLUGINS ${target})
endfunction()
