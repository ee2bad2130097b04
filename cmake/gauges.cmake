# The gauges, learnt from lists: gauges.txt names the modules we ship, and
# tests/fixtures/gauges/gauges.txt the ones only the tests build. Each line is a folder holding
# a gauge.cmake that calls gauge(); everything else about the gauge is derived from its name:
#   file name    Brevanolis   (Brevanolis.gau, .so, .names, .syms and .def; the name in the
#                              gauge's header must be the same: the host's names are keyed by it)
#   target       brevanolis   (i686 target; brevanolis_native for the .so)
#   art folder   brevanolis   (ART_DIR/brevanolis/, drawn by art::brevanolis_artwork)
# The shared frame both kinds link.
set(FRAME_SOURCES
    ${PROJECT_SOURCE_DIR}/frame/click_sound.cpp
    ${PROJECT_SOURCE_DIR}/frame/text_output.cpp
    ${PROJECT_SOURCE_DIR}/frame/module_exports.cpp)

# gauge(<file name> SOURCES ... NAMES <names file> ART <artwork source> [STATE_WORDS ...]
#       [DEFINES ...]), called by a gauge folder's gauge.cmake; relative paths are relative to it. A previews.sh beside it,
# if any, is sourced by scripts/previews.sh to render the gauge's pictures.
# NAMES: its mouse areas in words, one line each (see host/gauge/control_names.h).
# STATE_WORDS: module-level words the differential test compares, in the gauge's namespace (or
# the one a word names, ns::word).
# DEFINES: compile definitions of both builds, so a fixture can be another gauge's sources
# built another way.
function(gauge file_name)
    cmake_parse_arguments(ARG "" "NAMES;ART" "SOURCES;STATE_WORDS;DEFINES" ${ARGN})
    if(NOT ARG_SOURCES OR NOT ARG_NAMES OR NOT ARG_ART)
        message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: gauge(${file_name}) needs SOURCES, NAMES and ART")
    endif()
    if(NOT file_name MATCHES "^[A-Za-z][A-Za-z0-9]*$")
        message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: a gauge's name is letters and digits: ${file_name}")
    endif()
    string(TOLOWER ${file_name} target)
    get_property(known GLOBAL PROPERTY GAUGES)
    if(file_name IN_LIST known)
        message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: gauge ${file_name} is listed twice")
    endif()
    set(dir ${CMAKE_CURRENT_LIST_DIR})
    set(sources "")
    foreach(source IN LISTS ARG_SOURCES)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} OUTPUT_VARIABLE source)
        list(APPEND sources ${source})
    endforeach()
    cmake_path(ABSOLUTE_PATH ARG_NAMES BASE_DIRECTORY ${dir} OUTPUT_VARIABLE names)
    cmake_path(ABSOLUTE_PATH ARG_ART BASE_DIRECTORY ${dir} OUTPUT_VARIABLE art)
    set_property(GLOBAL APPEND PROPERTY GAUGES ${file_name})
    set_property(GLOBAL PROPERTY GAUGE_${file_name}_TARGET ${target})
    set_property(GLOBAL PROPERTY GAUGE_${file_name}_DIR ${dir})
    set_property(GLOBAL PROPERTY GAUGE_${file_name}_KIND ${GAUGE_LIST_KIND})
    set_property(GLOBAL PROPERTY GAUGE_${file_name}_SOURCES ${sources})
    set_property(GLOBAL PROPERTY GAUGE_${file_name}_NAMES ${names})
    set_property(GLOBAL PROPERTY GAUGE_${file_name}_ART ${art})
    set_property(GLOBAL PROPERTY GAUGE_${file_name}_STATE_WORDS ${ARG_STATE_WORDS})
    set_property(GLOBAL PROPERTY GAUGE_${file_name}_DEFINES ${ARG_DEFINES})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${names})
endfunction()

# Reads a list of gauge folders (one a line, # comments) and declares each; `kind` is
# "shipped" or "fixture".
function(read_gauge_list list_file kind)
    set(GAUGE_LIST_KIND ${kind})
    get_filename_component(base ${list_file} DIRECTORY)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
    file(STRINGS ${list_file} lines)
    foreach(line IN LISTS lines)
        string(STRIP "${line}" folder)
        if(folder STREQUAL "" OR folder MATCHES "^#")
            continue()
        endif()
        if(NOT EXISTS ${base}/${folder}/gauge.cmake)
            message(FATAL_ERROR "${list_file}: ${folder} has no gauge.cmake")
        endif()
        include(${base}/${folder}/gauge.cmake)
    endforeach()
endfunction()

# The gauges of one kind ("shipped", "fixture"), in list order, into `out`.
function(gauges_of kind out)
    get_property(all GLOBAL PROPERTY GAUGES)
    set(picked "")
    foreach(name IN LISTS all)
        get_property(k GLOBAL PROPERTY GAUGE_${name}_KIND)
        if(k STREQUAL kind)
            list(APPEND picked ${name})
        endif()
    endforeach()
    set(${out} ${picked} PARENT_SCOPE)
endfunction()

# The property `what` (TARGET, DIR, SOURCES, NAMES, ART, STATE_WORDS, DEFINES) of gauge `name`.
function(gauge_property name what out)
    get_property(value GLOBAL PROPERTY GAUGE_${name}_${what})
    set(${out} ${value} PARENT_SCOPE)
endfunction()

# Writes a generated file only when its text changed, so an unchanged tree rebuilds nothing.
function(write_generated path text)
    if(EXISTS ${path})
        file(READ ${path} old)
        if(old STREQUAL text)
            return()
        endif()
    endif()
    file(WRITE ${path} "${text}")
endfunction()

# The linker's module definition, from the file name alone.
function(gauge_def_file name out)
    set(def ${CMAKE_BINARY_DIR}/gauges/${name}.def)
    write_generated(${def}
         "LIBRARY \"${name}.gau\"\nEXPORTS\n    Linkage @1 DATA\n    ImportTable @2 DATA\n")
    set(${out} ${def} PARENT_SCOPE)
endfunction()

# The gauge's names file beside its module, <out_dir>/<file name>.names, made with `module_target`.
function(gauge_names_beside name module_target out_dir)
    gauge_property(${name} NAMES names)
    add_custom_command(OUTPUT ${out_dir}/${name}.names
        COMMAND ${CMAKE_COMMAND} -E copy ${names} ${out_dir}/${name}.names
        DEPENDS ${names} VERBATIM)
    add_custom_target(${module_target}_names ALL DEPENDS ${out_dir}/${name}.names)
    add_dependencies(${module_target} ${module_target}_names)
endfunction()

read_gauge_list(${PROJECT_SOURCE_DIR}/gauges.txt shipped)
read_gauge_list(${PROJECT_SOURCE_DIR}/tests/fixtures/gauges/gauges.txt fixture)
gauges_of(shipped SHIPPED_GAUGES)
gauges_of(fixture FIXTURE_GAUGES)
