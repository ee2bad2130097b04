# Source lists of the two gauge modules, shared by the native and the Windows build.
set(FRAME_SOURCES
    ${PROJECT_SOURCE_DIR}/frame/click_sound.cpp
    ${PROJECT_SOURCE_DIR}/frame/text_output.cpp
    ${PROJECT_SOURCE_DIR}/frame/module_exports.cpp)

set(BREVANOLIS_SOURCES
    ${PROJECT_SOURCE_DIR}/brevanolis/radio_state.cpp
    ${PROJECT_SOURCE_DIR}/brevanolis/readouts.cpp
    ${PROJECT_SOURCE_DIR}/brevanolis/indicators.cpp
    ${PROJECT_SOURCE_DIR}/brevanolis/controls.cpp
    ${PROJECT_SOURCE_DIR}/brevanolis/elements.cpp
    ${PROJECT_SOURCE_DIR}/brevanolis/mouse_areas.cpp)

include(${PROJECT_SOURCE_DIR}/tesmora/sources.cmake)
