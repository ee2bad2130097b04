# Native build: the gauge code as shared libraries loaded by the test host, the host
# emulator, the artwork generator and the tests, all under ASan and UBSan.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

option(GAUGE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
option(GAUGE_STRICT_WARNINGS "Host code: -Wshadow, and every warning an error" OFF)
if(GAUGE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)

enable_testing()
include(cmake/gauges.cmake)

set(NATIVE_MODULE_DIR ${CMAKE_BINARY_DIR}/modules)
set(NATIVE_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures)

# A gauge's native build, <file name>.so in `out_dir`, with its symbol list and its names
# file beside it. Target <target>_native.
function(add_native_gauge name out_dir)
    gauge_property(${name} TARGET target)
    gauge_property(${name} SOURCES sources)
    gauge_property(${name} NAMES names)
    add_library(${target}_native MODULE ${FRAME_SOURCES} ${sources})
    set_target_properties(${target}_native PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME ${name}
        CXX_VISIBILITY_PRESET hidden LIBRARY_OUTPUT_DIRECTORY ${out_dir})
    target_include_directories(${target}_native PRIVATE ${PROJECT_SOURCE_DIR})
    gauge_property(${name} DEFINES defines)
    target_compile_definitions(${target}_native PRIVATE ${defines})
    target_link_libraries(${target}_native PRIVATE win32_standins)
    target_link_options(${target}_native PRIVATE -Wl,--no-undefined)
    # The test host reads state words by name through this list.
    add_custom_command(TARGET ${target}_native POST_BUILD
        COMMAND ${CMAKE_NM} -C --defined-only $<TARGET_FILE:${target}_native> > ${out_dir}/${name}.syms
        VERBATIM)
    gauge_names_beside(${name} ${target}_native ${out_dir})
endfunction()

set(NATIVE_GAUGE_TARGETS "")
foreach(name IN LISTS SHIPPED_GAUGES)
    add_native_gauge(${name} ${NATIVE_MODULE_DIR})
    gauge_property(${name} TARGET target)
    list(APPEND NATIVE_GAUGE_TARGETS ${target}_native)
endforeach()
foreach(name IN LISTS FIXTURE_GAUGES)
    add_native_gauge(${name} ${NATIVE_FIXTURE_DIR})
    gauge_property(${name} TARGET target)
    list(APPEND NATIVE_GAUGE_TARGETS ${target}_native)
endforeach()

# The fixture dial that draws a few frames, then leaves its text unterminated, as the i686
# build's faults/MinidialFailsLate.gau (cmake/windows_modules.cmake).
set(NATIVE_FAULT_DIR ${NATIVE_FIXTURE_DIR}/faults)
list(TRANSFORM FRAME_SOURCES REPLACE ".*/frame/text_output.cpp$"
     "${PROJECT_SOURCE_DIR}/tests/fixtures/faults/late_text/text_output.cpp" OUTPUT_VARIABLE late_frame)
gauge_property(Minidial SOURCES minidial_sources)
add_library(minidial_fails_late_native MODULE ${late_frame} ${minidial_sources})
set_target_properties(minidial_fails_late_native PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME MinidialFailsLate
    CXX_VISIBILITY_PRESET hidden LIBRARY_OUTPUT_DIRECTORY ${NATIVE_FAULT_DIR})
target_include_directories(minidial_fails_late_native PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(minidial_fails_late_native PRIVATE win32_standins)
target_link_options(minidial_fails_late_native PRIVATE -Wl,--no-undefined)

set(GAU_DIR "${PROJECT_SOURCE_DIR}/dist" CACHE PATH "Directory holding the built .gau files")
set(I686_BUILD_DIR "${PROJECT_SOURCE_DIR}/build/i686" CACHE PATH "The i686 build, for the modules' symbol lists")

add_subdirectory(typeface)
add_subdirectory(host)
add_subdirectory(art)
add_subdirectory(tests)
