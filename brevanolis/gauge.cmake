# The Brevanolis COM/NAV radio stack (see cmake/gauges.cmake).
gauge(Brevanolis
    SOURCES radio_state.cpp readouts.cpp indicators.cpp controls.cpp elements.cpp mouse_areas.cpp
    NAMES controls.names
    ART artwork.cpp
    STATE_WORDS power_on dme1_speed_mode dme2_speed_mode atc_selected first_draw_done)
