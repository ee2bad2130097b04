# The project's layers: which files may include which, and which libraries may link which,
# so that no arrow runs back up.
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
    world
    engine
    cli
    "tools serve"
    app)

# What the files under each path may include, as regular expressions matched against the
# include's path; a file takes the first row its path starts with. <gauge> stands for every
# gauge folder, <self> for the file's own. A gauge folder is a top folder that holds a .def or
# a gauge.cmake, or is listed in gauges.txt. A gauge's artwork is built into the generator,
# not the module, so it alone may draw with art/.
#   files                      may include
set(rules
    "host/                     | host/ frame/ typeface/"
    "frame/                    | frame/"
    "typeface/                 | typeface/"
    "art/                      | art/ typeface/ <gauge>/bitmap_ids\\.h$"
    "<gauge>/artwork\\.cpp$     | <self>/ art/ typeface/"
    "<gauge>/                  | frame/ <self>/")

# CMake follows the same direction: a library or program that a CMakeLists.txt defines belongs
# where that file lies, and links only what a file there may include.

set(faults 0)
set(checked 0)
set(checked_links 0)
# One line each, as it is, so that a fault's file and reason can be read and matched.
macro(fault text)
    message(NOTICE "${text}")
    math(EXPR faults "${faults} + 1")
endmacro()

# Gauge folders.
file(GLOB markers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*/*.def ${SOURCE_DIR}/*/gauge.cmake)
set(gauges)
foreach(marker IN LISTS markers)
    get_filename_component(gauge "${marker}" DIRECTORY)
    list(APPEND gauges "${gauge}")
endforeach()
if(EXISTS ${SOURCE_DIR}/gauges.txt)
    file(STRINGS ${SOURCE_DIR}/gauges.txt listed REGEX "^[A-Za-z0-9_]+$")
    list(APPEND gauges ${listed})
endif()
list(REMOVE_DUPLICATES gauges)

# The rows with <gauge> expanded: row_N_files (a regex), row_N_self, row_N_allowed; and the
# top folders they cover.
set(row_count 0)
set(areas)
foreach(rule IN LISTS rules)
    string(REGEX MATCH "^ *([^ |]+) *\\| *(.*)$" _ "${rule}")
    set(files "${CMAKE_MATCH_1}")
    string(REGEX REPLACE " +" ";" patterns "${CMAKE_MATCH_2}")
    set(allowed)
    foreach(pattern IN LISTS patterns)
        if(pattern MATCHES "<gauge>")
            foreach(gauge IN LISTS gauges)
                string(REPLACE "<gauge>" "${gauge}" one "${pattern}")
                list(APPEND allowed "^${one}")
            endforeach()
        else()
            list(APPEND allowed "^${pattern}")
        endif()
    endforeach()
    set(owners "-")
    if(files MATCHES "<gauge>")
        set(owners ${gauges})
    endif()
    foreach(owner IN LISTS owners)
        string(REPLACE "<gauge>" "${owner}" one "${files}")
        string(REPLACE "<self>" "${owner}" mine "${allowed}")
        set(row_${row_count}_files "^${one}")
        set(row_${row_count}_allowed "${mine}")
        string(REGEX MATCH "^[^/]+" top "${one}")
        list(APPEND areas "${top}")
        math(EXPR row_count "${row_count} + 1")
    endforeach()
endforeach()
list(REMOVE_DUPLICATES areas)

set(level 0)
foreach(layer IN LISTS host_layers)
    string(REPLACE " " ";" folders "${layer}")
    foreach(folder IN LISTS folders)
        set(level_of_${folder} ${level})
    endforeach()
    math(EXPR level "${level} + 1")
endforeach()

# The row a project path takes (-1 for none), and for the host its folder ("" for a file
# directly in host/).
function(place path row_var folder_var)
    set(row -1)
    math(EXPR last "${row_count} - 1")
    foreach(i RANGE ${last})
        if(path MATCHES "${row_${i}_files}")
            set(row ${i})
            break()
        endif()
    endforeach()
    set(folder "")
    if(path MATCHES "^host/([^/]+)/")
        set(folder "${CMAKE_MATCH_1}")
    endif()
    set(${row_var} "${row}" PARENT_SCOPE)
    set(${folder_var} "${folder}" PARENT_SCOPE)
endfunction()

# Why `used` (an include path, or where a library is defined) may not be used from row `row`
# and host folder `folder`, or "" when it may.
function(refusal row folder used out)
    set(${out} "" PARENT_SCOPE)
    if(used MATCHES "(^|/)\\.\\.?/")
        set(${out} "a relative path, which no layer can place" PARENT_SCOPE)
        return()
    endif()
    string(REGEX MATCH "^([^/]+)/" _ "${used}")
    if(CMAKE_MATCH_1 STREQUAL "" OR NOT IS_DIRECTORY ${SOURCE_DIR}/${CMAKE_MATCH_1})
        return()  # not the project's: a generated header, a library's own
    endif()
    set(ok FALSE)
    foreach(pattern IN LISTS row_${row}_allowed)
        if(used MATCHES "${pattern}")
            set(ok TRUE)
        endif()
    endforeach()
    if(NOT ok)
        string(REPLACE ";^" " " allowed "${row_${row}_allowed}")
        string(REGEX REPLACE "^\\^" "" allowed "${allowed}")
        string(REGEX REPLACE "^\\^" "" files "${row_${row}_files}")
        set(${out} "files under ${files} may use only ${allowed}" PARENT_SCOPE)
        return()
    endif()
    if(used MATCHES "^host/([^/]+)/")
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
    place("${source}" row folder)
    if(row EQUAL -1)
        continue()
    endif()
    if(NOT folder STREQUAL "" AND NOT DEFINED level_of_${folder})
        fault("${source}: folder host/${folder}/ has no layer in check_layers.cmake")
        continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        math(EXPR checked "${checked} + 1")
        string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
        set(used "${CMAKE_MATCH_1}")
        refusal("${row}" "${folder}" "${used}" why)
        if(NOT why STREQUAL "")
            fault("${source}: includes ${used}: ${why}")
        endif()
    endforeach()
endforeach()

# Link dependencies: every library and program a CMakeLists.txt defines is placed where that
# file lies, then each target_link_libraries is checked as an include of that place would be.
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
    place("${list_file}" row folder)
    if(row EQUAL -1)
        continue()
    endif()
    file(READ ${SOURCE_DIR}/${list_file} text)
    string(REGEX MATCHALL "target_link_libraries\\([^)]*\\)" links "${text}")
    foreach(link IN LISTS links)
        string(REGEX REPLACE "^target_link_libraries\\(|\\)$" "" words "${link}")
        string(REGEX REPLACE "[ \t\r\n]+" ";" words "${words}")
        list(POP_FRONT words target)
        foreach(word IN LISTS words)
            if(DEFINED home_of_${word})
                math(EXPR checked_links "${checked_links} + 1")
                refusal("${row}" "${folder}" "${home_of_${word}}" why)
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
               "libraries (gauges: ${gauges}): each stands on its own layer or one below")
