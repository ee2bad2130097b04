# The 32-bit .gau deliverables: PE32 DLLs with our own entry, no start files, no TLS,
# x87 only, importing from KERNEL32, USER32, WINMM and msvcrt alone.
include(${CMAKE_CURRENT_LIST_DIR}/gauges.cmake)

set(ART_DIR "" CACHE PATH "Directory with the generated bitmaps (<module>/<id>.bmp)")
option(GAUGE_FAULT_FIXTURES "Also build deliberately faulty modules that the tests must catch" ON)

# add_gauge_module(<target> <file name> <def file> SOURCES ... [WITH_ART] [ART_OF target] [INCLUDE_FIRST dir]
#                  [OUTPUT_DIR dir])
# WITH_ART: the bitmaps in ${ART_DIR}/<target>/ (or ART_OF's folder) are part of the module, and must be there.
function(add_gauge_module target file_name def_file)
    cmake_parse_arguments(ARG "WITH_ART" "INCLUDE_FIRST;OUTPUT_DIR;ART_OF" "SOURCES" ${ARGN})
    set(rc_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    set(rc_text "#include \"${PROJECT_SOURCE_DIR}/frame/version.rc\"\n")
    set(art ${target})
    if(ARG_ART_OF)
        set(art ${ARG_ART_OF})
    endif()
    if(ARG_WITH_ART)
        if(NOT ART_DIR OR NOT EXISTS ${ART_DIR}/${art}/resources.rc)
            message(FATAL_ERROR "${file_name}.gau: no ${ART_DIR}/${art}/resources.rc (run art_generator "
                                "into ART_DIR first)")
        endif()
        string(APPEND rc_text "#include \"${ART_DIR}/${art}/resources.rc\"\n")
    endif()
    file(GENERATE OUTPUT ${rc_file} CONTENT "${rc_text}")
    add_library(${target} SHARED ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/frame/dll_entry.cpp
                ${def_file} ${rc_file})
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".gau" OUTPUT_NAME ${file_name})
    if(ARG_OUTPUT_DIR)
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})
    endif()
    if(ARG_INCLUDE_FIRST)
        target_include_directories(${target} BEFORE PRIVATE ${ARG_INCLUDE_FIRST})
    endif()
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE __USE_MINGW_ANSI_STDIO=0)
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-std=c++20 -march=i686 -mno-sse -mno-sse2 -mno-mmx -mfpmath=387
        -Os -flto -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
        -fno-stack-protector -fno-threadsafe-statics -fno-ident -Wall -Wextra
        -Wno-missing-field-initializers -Werror>)
    target_link_options(${target} PRIVATE -Os -flto -nostdlib -nostartfiles
        -Wl,--entry,_gauge_dll_entry@12 -Wl,--dynamicbase -Wl,--nxcompat
        -Wl,--disable-auto-import -Wl,--no-insert-timestamp)
    target_link_libraries(${target} PRIVATE user32 winmm msvcrt kernel32 gcc)
    # Keep a symbol list for the test host (it reads state words by name), then strip. strip
    # rewrites the PE header and would stamp it with the current time, so two builds of the
    # same source would differ; SOURCE_DATE_EPOCH=0 keeps the zero of --no-insert-timestamp.
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_NM} -C --defined-only $<TARGET_FILE:${target}> > $<TARGET_FILE_DIR:${target}>/${file_name}.syms
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_STRIP} --strip-all $<TARGET_FILE:${target}>
        VERBATIM)
    if(ARG_WITH_ART)
        # The list itself too: bitmaps under new ids are new files the glob has not seen.
        file(GLOB bitmaps ${ART_DIR}/${art}/*.bmp)
        set_property(SOURCE ${rc_file} APPEND PROPERTY OBJECT_DEPENDS ${bitmaps} ${ART_DIR}/${art}/resources.rc)
    endif()
endfunction()

# Each gauge of the lists, with its artwork and its names file beside it: the shipped ones in
# this build's folder, the test fixtures in fixtures/.
function(add_listed_gauge name out_dir)
    gauge_property(${name} TARGET target)
    gauge_property(${name} SOURCES sources)
    gauge_def_file(${name} def)
    add_gauge_module(${target} ${name} ${def} WITH_ART SOURCES ${FRAME_SOURCES} ${sources} OUTPUT_DIR ${out_dir})
    gauge_property(${name} DEFINES defines)
    target_compile_definitions(${target} PRIVATE ${defines})
    gauge_names_beside(${name} ${target} ${out_dir})
endfunction()

foreach(name IN LISTS SHIPPED_GAUGES)
    add_listed_gauge(${name} ${CMAKE_BINARY_DIR})
endforeach()

if(GAUGE_FAULT_FIXTURES)
    foreach(name IN LISTS FIXTURE_GAUGES)
        add_listed_gauge(${name} ${CMAKE_BINARY_DIR}/fixtures)
    endforeach()
    # The radio stack with a single-precision conversion that x87 does not really round.
    set(faults ${PROJECT_SOURCE_DIR}/tests/fixtures/faults)
    gauge_property(Brevanolis SOURCES BREVANOLIS_SOURCES)
    gauge_def_file(Brevanolis brevanolis_def)
    add_gauge_module(brevanolis_loose_float BrevanolisLooseFloat ${brevanolis_def}
        SOURCES ${FRAME_SOURCES} ${BREVANOLIS_SOURCES}
        INCLUDE_FIRST ${faults}/loose_float OUTPUT_DIR ${CMAKE_BINARY_DIR}/faults)
    # The radio stack writing one byte past the host's text buffer.
    list(TRANSFORM FRAME_SOURCES REPLACE ".*/frame/text_output.cpp$" "${faults}/overrun/text_output.cpp"
         OUTPUT_VARIABLE overrun_frame)
    add_gauge_module(brevanolis_overrun BrevanolisOverrun ${brevanolis_def}
        SOURCES ${overrun_frame} ${BREVANOLIS_SOURCES} OUTPUT_DIR ${CMAKE_BINARY_DIR}/faults)
    # The fixture dial that draws a few frames, then leaves its text unterminated.
    list(TRANSFORM FRAME_SOURCES REPLACE ".*/frame/text_output.cpp$" "${faults}/late_text/text_output.cpp"
         OUTPUT_VARIABLE late_frame)
    gauge_property(Minidial SOURCES MINIDIAL_SOURCES)
    gauge_def_file(Minidial minidial_def)
    add_gauge_module(minidial_fails_late MinidialFailsLate ${minidial_def} WITH_ART ART_OF minidial
        SOURCES ${late_frame} ${MINIDIAL_SOURCES} OUTPUT_DIR ${CMAKE_BINARY_DIR}/faults)
endif()
