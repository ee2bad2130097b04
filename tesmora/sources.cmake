# Sources of the TESMORA ADF/transponder module.
set(TESMORA_SOURCES
    ${PROJECT_SOURCE_DIR}/tesmora/unit_state.cpp
    ${PROJECT_SOURCE_DIR}/tesmora/readouts.cpp
    ${PROJECT_SOURCE_DIR}/tesmora/indicators.cpp
    ${PROJECT_SOURCE_DIR}/tesmora/controls.cpp
    ${PROJECT_SOURCE_DIR}/tesmora/elements.cpp
    ${PROJECT_SOURCE_DIR}/tesmora/mouse_areas.cpp)
