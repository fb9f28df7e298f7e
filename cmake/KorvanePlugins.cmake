# Editor plug-ins: Qt MODULE libraries that the program loads at run time
# from <stage>/Plugins/<kind>/ and that link no symbol of the program.

# korvane_hide_plugin_symbols(<target>)
# Compiles the target with hidden symbols: a plug-in exports only the two
# entry points that Q_PLUGIN_METADATA marks for export.
function(korvane_hide_plugin_symbols target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# korvane_add_plugin(<name> KIND <Tools|Process|Files|Devices> SOURCES <files>...
#                    [RESOURCES <qrc files>...] [LIBS <libs>...])
# Builds the module <name> (file <name>.so, as the program looks for it) from
# the sources, one of which declares the exported class with
# Q_PLUGIN_METADATA, and from the shared plug-in code of plugins/common; the
# plug-in's own resource files are compiled in. The module is staged into
# <stage>/Plugins/<kind>/.
function(korvane_add_plugin name)
  cmake_parse_arguments(ARG "" "KIND" "SOURCES;RESOURCES;LIBS" ${ARGN})
  set(kinds Tools Process Files Devices)
  if(NOT ARG_KIND IN_LIST kinds)
    message(FATAL_ERROR "korvane_add_plugin(${name}): KIND is '${ARG_KIND}', not one of ${kinds}")
  endif()
  add_library(${name} MODULE ${ARG_SOURCES} ${ARG_RESOURCES})
  target_link_libraries(${name} PRIVATE korvane_plugincommon ${ARG_LIBS})
  korvane_hide_plugin_symbols(${name})
  set_target_properties(${name} PROPERTIES
    AUTORCC ON
    PREFIX ""
    OUTPUT_NAME ${name})
  korvane_stage_plugin(${name} ${ARG_KIND})
  # A module with an undefined symbol would load nowhere: find it at link
  # time. The version script keeps the standard library's template
  # instances, which its headers mark for export, inside the module too.
  set(exports "${CMAKE_SOURCE_DIR}/plugins/common/PluginExports.map")
  target_link_options(${name} PRIVATE "LINKER:--no-undefined" "LINKER:--version-script=${exports}")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${exports}")
endfunction()

# korvane_add_tool_plugin(<name> SOURCES <files>... [RESOURCES <qrc>...] [LIBS <libs>...])
function(korvane_add_tool_plugin name)
  korvane_add_plugin(${name} KIND Tools ${ARGN})
endfunction()

# korvane_add_process_plugin(<name> SOURCES <files>... [RESOURCES <qrc>...] [LIBS <libs>...])
function(korvane_add_process_plugin name)
  korvane_add_plugin(${name} KIND Process ${ARGN})
endfunction()
