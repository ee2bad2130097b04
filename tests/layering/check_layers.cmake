# The project's layers: which folder's files may include which, and which libraries may link
# which, so that no arrow runs back up.
# Run as: cmake -DSOURCE_DIR=<project> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

# The host's folders from the bottom up, one layer each: a host file may include the host's
# headers only from its own folder and those below it, so that nothing under the command line
# needs it. Files directly in host/ (limits.h) stand below them all.
set(host_layers
    base
    exchange
    pe
    inspect
    crt
    native
    stubs
    emu
    module
    gauge
    render
    panel
    model
    engine
    cli
    "tools serve"
    app)

# The project's top folders and what each may include, as regular expressions matched against
# the include's path. <gauge> stands for every gauge folder (a top folder that holds the
# gauge's .def file), <self> for the including file's own gauge folder.
#   area        may include
set(area_rules
    "frame      | frame/"
    "typeface   | typeface/"
    "<gauge>    | frame/ <self>/"
    "art        | art/ typeface/ <gauge>/bitmap_ids\\.h$"
    "host       | host/ frame/ typeface/ <gauge>/[a-z_]+_names\\.h$")

# The same direction for CMake: a library or program defined in an area's (or host folder's)
# CMakeLists.txt links only what that area or host layer may include.

set(faults 0)
set(checked 0)
set(checked_links 0)
# One line each, as it is, so that a fault's file and reason can be read and matched.
macro(fault text)
    message(NOTICE "${text}")
    math(EXPR faults "${faults} + 1")
endmacro()

# Gauge folders.
file(GLOB def_files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*/*.def)
set(gauges)
foreach(def IN LISTS def_files)
    get_filename_component(gauge "${def}" DIRECTORY)
    list(APPEND gauges "${gauge}")
endforeach()
list(REMOVE_DUPLICATES gauges)

# area -> list of allowed patterns, <gauge> expanded; <self> stays until a file is checked.
set(areas)
foreach(row IN LISTS area_rules)
    string(REGEX MATCH "^ *([^ |]+) *\\| *(.*)$" _ "${row}")
    set(area "${CMAKE_MATCH_1}")
    string(REGEX REPLACE " +" ";" patterns "${CMAKE_MATCH_2}")
    set(expanded)
    foreach(pattern IN LISTS patterns)
        if(pattern MATCHES "<gauge>")
            foreach(gauge IN LISTS gauges)
                string(REPLACE "<gauge>" "${gauge}" one "${pattern}")
                list(APPEND expanded "^${one}")
            endforeach()
        else()
            list(APPEND expanded "^${pattern}")
        endif()
    endforeach()
    if(area STREQUAL "<gauge>")
        foreach(gauge IN LISTS gauges)
            list(APPEND areas "${gauge}")
            set(allowed_${gauge} "${expanded}")
        endforeach()
    else()
        list(APPEND areas "${area}")
        set(allowed_${area} "${expanded}")
    endif()
endforeach()

set(level 0)
foreach(layer IN LISTS host_layers)
    string(REPLACE " " ";" folders "${layer}")
    foreach(folder IN LISTS folders)
        set(level_of_${folder} ${level})
    endforeach()
    math(EXPR level "${level} + 1")
endforeach()

# The area of a project file ("host", "frame", a gauge folder) and, for the host, its folder
# ("" for a file directly in host/); area "" when the file lies outside every area.
function(place path area_var folder_var)
    string(REGEX MATCH "^([^/]+)/" _ "${path}")
    set(area "${CMAKE_MATCH_1}")
    set(folder "")
    if(area STREQUAL "host")
        string(REGEX MATCH "^host/([^/]+)/" _ "${path}")
        set(folder "${CMAKE_MATCH_1}")
    endif()
    if(NOT area IN_LIST areas)
        set(area "")
    endif()
    set(${area_var} "${area}" PARENT_SCOPE)
    set(${folder_var} "${folder}" PARENT_SCOPE)
endfunction()

# Why `used` (an include path, or the place of a library) may not be used from `area` and
# host folder `folder`, or "" when it may.
function(refusal area folder used out)
    set(${out} "" PARENT_SCOPE)
    if(used MATCHES "\\.\\./|^\\./")
        set(${out} "climbs with a relative path, which no layer can place" PARENT_SCOPE)
        return()
    endif()
    string(REGEX MATCH "^([^/]+)/" _ "${used}")
    set(used_area "${CMAKE_MATCH_1}")
    if(NOT used_area IN_LIST areas)
        return()  # not the project's: a generated header, a system one
    endif()
    set(ok FALSE)
    foreach(pattern IN LISTS allowed_${area})
        string(REPLACE "<self>" "${area}" pattern "${pattern}")
        if(used MATCHES "${pattern}")
            set(ok TRUE)
        endif()
    endforeach()
    if(NOT ok)
        string(REPLACE ";" " " allowed "${allowed_${area}}")
        string(REPLACE "<self>" "${area}" allowed "${allowed}")
        set(${out} "${area}/ may use only ${allowed}" PARENT_SCOPE)
        return()
    endif()
    if(area STREQUAL "host" AND used MATCHES "^host/([^/]+)/")
        set(used_folder "${CMAKE_MATCH_1}")
        if(NOT DEFINED level_of_${used_folder})
            set(${out} "host/${used_folder}/ has no layer" PARENT_SCOPE)
        elseif(folder STREQUAL "")
            set(${out} "host/ itself stands below every host folder" PARENT_SCOPE)
        elseif(level_of_${used_folder} GREATER level_of_${folder})
            set(${out} "host/${folder}/ stands below host/${used_folder}/" PARENT_SCOPE)
        endif()
    endif()
endfunction()

# Includes.
set(sources)
foreach(area IN LISTS areas)
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${area}/*.h ${SOURCE_DIR}/${area}/*.cpp)
    list(APPEND sources ${found})
endforeach()
foreach(source IN LISTS sources)
    place("${source}" area folder)
    if(area STREQUAL "host" AND NOT folder STREQUAL "" AND NOT DEFINED level_of_${folder})
        fault("${source}: folder host/${folder}/ has no layer in check_layers.cmake")
        continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        math(EXPR checked "${checked} + 1")
        string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
        refusal("${area}" "${folder}" "${CMAKE_MATCH_1}" why)
        if(NOT why STREQUAL "")
            fault("${source}: includes ${CMAKE_MATCH_1}: ${why}")
        endif()
    endforeach()
endforeach()

# Link dependencies: every library and program an area's CMakeLists.txt defines is placed
# there, then each target_link_libraries is checked as an include of that place would be.
set(lists)
foreach(area IN LISTS areas)
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${area}/CMakeLists.txt)
    list(APPEND lists ${found})
endforeach()
foreach(list_file IN LISTS lists)
    get_filename_component(dir "${list_file}" DIRECTORY)
    file(READ ${SOURCE_DIR}/${list_file} text)
    string(REGEX MATCHALL "add_(library|executable)\\([A-Za-z0-9_]+" defined "${text}")
    foreach(d IN LISTS defined)
        string(REGEX REPLACE ".*\\(" "" target "${d}")
        set(home_of_${target} "${dir}/")
    endforeach()
endforeach()
foreach(list_file IN LISTS lists)
    get_filename_component(dir "${list_file}" DIRECTORY)
    place("${dir}/" area folder)
    file(READ ${SOURCE_DIR}/${list_file} text)
    string(REGEX MATCHALL "target_link_libraries\\([^)]*\\)" links "${text}")
    foreach(link IN LISTS links)
        string(REGEX REPLACE "^target_link_libraries\\(|\\)$" "" words "${link}")
        string(REGEX REPLACE "[ \t\r\n]+" ";" words "${words}")
        list(POP_FRONT words target)
        foreach(word IN LISTS words)
            if(DEFINED home_of_${word})
                math(EXPR checked_links "${checked_links} + 1")
                refusal("${area}" "${folder}" "${home_of_${word}}" why)
                if(NOT why STREQUAL "")
                    fault("${list_file}: ${target} links ${word} (${home_of_${word}}): ${why}")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults GREATER 0)
    message(FATAL_ERROR "${faults} include(s) or link(s) against the layers")
endif()
list(LENGTH sources files)
message(STATUS "${checked} includes in ${files} files and ${checked_links} links of the project's own "
               "libraries: each stands on its own layer or one below")
