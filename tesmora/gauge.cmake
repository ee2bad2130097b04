# The TESMORA ADF/transponder unit (see cmake/gauges.cmake).
gauge(TESMORA
    SOURCES unit_state.cpp readouts.cpp indicators.cpp controls.cpp elements.cpp mouse_areas.cpp
    NAMES controls.names
    ART artwork.cpp
    STATE_WORDS power_on vfr_selected selftest_start selftest_phase first_draw_done)
