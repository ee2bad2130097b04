# The host's folders from the bottom up: a file may include the host's headers only from its
# own layer and those below it, so that nothing under the command line needs it.
# Run as: cmake -DSOURCE_DIR=<project> -P check_layers.cmake
set(layers
    "base"
    "pe"
    "crt native stubs emu module"
    "gauge"
    "render"
    "panel"
    "model"
    "engine"
    "cli"
    "tools serve"
    "app")

set(level 0)
foreach(layer IN LISTS layers)
    string(REPLACE " " ";" folders "${layer}")
    foreach(folder IN LISTS folders)
        set(level_of_${folder} ${level})
    endforeach()
    math(EXPR level "${level} + 1")
endforeach()

set(faults 0)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/host/*.h ${SOURCE_DIR}/host/*.cpp)
foreach(source IN LISTS sources)
    string(REGEX MATCH "^host/([a-z_]+)/" _ "${source}")
    set(folder "${CMAKE_MATCH_1}")
    if(folder STREQUAL "" OR NOT DEFINED level_of_${folder})
        if(NOT folder STREQUAL "")
            message(SEND_ERROR "${source}: folder host/${folder}/ has no layer in check_layers.cmake")
            math(EXPR faults "${faults} + 1")
        endif()
        continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include \"host/[a-z_]+/")
    foreach(line IN LISTS includes)
        string(REGEX MATCH "\"host/([a-z_]+)/" _ "${line}")
        set(used "${CMAKE_MATCH_1}")
        if(NOT DEFINED level_of_${used})
            message(SEND_ERROR "${source}: includes host/${used}/, which has no layer")
            math(EXPR faults "${faults} + 1")
        elseif(level_of_${used} GREATER level_of_${folder})
            message(SEND_ERROR "${source}: host/${folder}/ includes host/${used}/, a layer above it")
            math(EXPR faults "${faults} + 1")
        endif()
    endforeach()
endforeach()
if(faults GREATER 0)
    message(FATAL_ERROR "${faults} include(s) against the host's layers")
endif()
message(STATUS "every host include stands on its own layer or one below")
