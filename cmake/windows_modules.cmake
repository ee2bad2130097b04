# The 32-bit .gau deliverables: PE32 DLLs with our own entry, no start files, no TLS,
# x87 only, importing from KERNEL32, USER32, WINMM and msvcrt alone.
include(${CMAKE_CURRENT_LIST_DIR}/gauge_modules.cmake)

set(ART_DIR "" CACHE PATH "Directory with the generated bitmaps (<module>/<id>.bmp)")

function(add_gauge_module target file_name sources)
    set(rc_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    set(rc_text "#include \"${PROJECT_SOURCE_DIR}/frame/version.rc\"\n")
    if(ART_DIR AND EXISTS ${ART_DIR}/${target}/resources.rc)
        string(APPEND rc_text "#include \"${ART_DIR}/${target}/resources.rc\"\n")
    endif()
    file(GENERATE OUTPUT ${rc_file} CONTENT "${rc_text}")
    add_library(${target} SHARED ${FRAME_SOURCES} ${PROJECT_SOURCE_DIR}/frame/dll_entry.cpp
                ${sources} ${PROJECT_SOURCE_DIR}/${target}/${target}.def ${rc_file})
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".gau" OUTPUT_NAME ${file_name})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE __USE_MINGW_ANSI_STDIO=0)
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-std=c++20 -march=i686 -mno-sse -mno-sse2 -mno-mmx -mfpmath=387
        -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
        -fno-stack-protector -fno-threadsafe-statics -fno-ident -Wall -Wextra -Wno-missing-field-initializers -Werror>)
    target_link_options(${target} PRIVATE -nostdlib -nostartfiles
        -Wl,--entry,_gauge_dll_entry@12 -Wl,--dynamicbase -Wl,--nxcompat
        -Wl,--disable-auto-import -Wl,--no-insert-timestamp)
    target_link_libraries(${target} PRIVATE user32 winmm msvcrt kernel32 gcc)
    # Keep a symbol list for the test host (it reads state words by name), then strip.
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_NM} -C --defined-only $<TARGET_FILE:${target}> > ${CMAKE_BINARY_DIR}/${file_name}.syms
        COMMAND ${CMAKE_STRIP} --strip-all $<TARGET_FILE:${target}>
        VERBATIM)
    if(ART_DIR AND EXISTS ${ART_DIR}/${target}/resources.rc)
        file(GLOB bitmaps ${ART_DIR}/${target}/*.bmp)
        set_property(SOURCE ${rc_file} APPEND PROPERTY OBJECT_DEPENDS ${bitmaps})
    endif()
endfunction()

add_gauge_module(brevanolis Brevanolis "${BREVANOLIS_SOURCES}")
if(TESMORA_SOURCES)
    add_gauge_module(tesmora TESMORA "${TESMORA_SOURCES}")
endif()
