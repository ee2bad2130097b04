// What the radios answer from the world: each receiver's station and readings, and the same
// as values of the model's world rows (host/model: Trigger::world), in their units.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "host/model/sim_model.h"
#include "host/world/aircraft.h"
#include "host/world/nav_world.h"

namespace host::world {

// What the radios are set to: the model's NAV/ADF frequencies and OBS courses.
struct Tuning {
    int nav_khz[2] = {0, 0};
    int adf_khz = 0;           // whole kHz the ADF is on
    double obs[2] = {0, 0};    // degrees
};
Tuning tuning_of(const model::SimModel& model);

struct NavReading {
    std::optional<Reception> station;  // a VOR or localizer heard
    double relative_bearing = 0;       // to the station, from the nose
    geo::Deviation cdi;
};
struct DmeReading {
    std::optional<Reception> station;  // the DME on the NAV's frequency, heard
    double distance_nm = 0;            // slant, less its bias
    double speed_kt = 0;               // how fast the distance changes, unsigned as a DME shows it
};
struct AdfReading {
    std::optional<Reception> station;
    double relative_bearing = 0;
};

struct RadioOutputs {
    NavReading nav[2];
    DmeReading dme[2];  // DME1 on NAV1's frequency, DME2 on NAV2's
    AdfReading adf;
    double heading = 0;
    double ground_speed_ms = 0;
    double minutes = 0;  // to DME1's station at the present ground speed; 0 without one
};

RadioOutputs listen(const NavWorld& world, const AircraftState& aircraft, const Tuning& tuning);

// The outputs as (token, value) for the model's world rows, in table order.
std::vector<std::pair<uint32_t, double>> model_values(const RadioOutputs& outputs);

}  // namespace host::world
