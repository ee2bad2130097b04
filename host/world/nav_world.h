// The navaids behind the radios, indexed twice: by 1-degree cell for what lies near a point,
// and by frequency for what a receiver tuned to it may hear, so a tick's look-ups cost the
// few stations of one frequency, not the whole database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/world/geo.h"
#include "host/world/navaid.h"
#include "host/world/navaid_file.h"

namespace host::world {

// A station a receiver hears: the navaid and where it is from the aircraft.
struct Reception {
    const Navaid* navaid = nullptr;
    double ground_nm = 0;
    double slant_nm = 0;
    double bearing = 0;  // from the aircraft to the station, true
    double radial = 0;   // from the station to the aircraft, true
    double reach_nm = 0; // how far it could be heard from this altitude
};

enum class Receiver { nav, dme, adf };

class NavWorld {
public:
    explicit NavWorld(NavaidFile file);
    // `--world FILE|demo`: the demo world, or a nav.dat file (read_navaid_file's errors).
    static NavWorld load(const std::string& file_or_demo);

    const std::vector<Navaid>& navaids() const { return file_.navaids; }
    const NavaidFile& file() const { return file_; }
    const std::string& name() const { return name_; }

    // The navaids within `radius_nm` of `at`, nearest first, at most `max`.
    std::vector<const Navaid*> near(geo::LatLon at, double radius_nm, std::size_t max) const;
    // The nearest station of the receiver's kinds on `khz` (NDBs: whole kHz) that an aircraft
    // at `at`, `alt_ft` hears: within its range and the horizon. None when none does.
    std::optional<Reception> tuned(Receiver receiver, int khz, geo::LatLon at, double alt_ft) const;
    // A navaid by ident (any case), for routes; the one nearest `near_to` when several share it.
    const Navaid* find(const std::string& ident, std::optional<geo::LatLon> near_to = {}) const;

private:
    static int64_t cell(int lat_cell, int lon_cell);
    NavaidFile file_;
    std::string name_;
    std::unordered_map<int64_t, std::vector<uint32_t>> cells_;     // 1-degree cells
    std::unordered_map<int, std::vector<uint32_t>> by_frequency_;  // kHz
};

}  // namespace host::world
