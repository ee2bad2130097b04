// One radio navigation aid as a nav.dat line describes it, in the units the radios use.
#pragma once

#include <cstdint>
#include <string>

namespace host::world {

// The row codes of nav.dat's first column that the host reads; others are skipped.
enum class NavaidKind : uint8_t {
    ndb = 2,
    vor = 3,          // VOR, VOR-DME, VORTAC (a DME beside it is its own line, code 12)
    localizer_ils = 4,
    localizer = 5,
    glideslope = 6,
    outer_marker = 7,
    middle_marker = 8,
    inner_marker = 9,
    dme_paired = 12,  // with a VOR or a localizer on the same frequency
    dme = 13,         // standalone
};

struct Navaid {
    NavaidKind kind = NavaidKind::vor;
    double lat = 0, lon = 0;  // degrees, north and east positive
    double elevation_ft = 0;
    int khz = 0;              // VOR/LOC/DME as kHz (116300), an NDB in whole kHz (350)
    double range_nm = 0;
    double value = 0;         // VOR slaved variation, localizer course (true), DME bias NM
    std::string ident, name;
};

// A VOR or a localizer: what NAV1/NAV2 tune; a DME: what the DME receivers pair with.
inline bool is_nav_station(NavaidKind k) {
    return k == NavaidKind::vor || k == NavaidKind::localizer_ils || k == NavaidKind::localizer;
}
inline bool is_localizer(NavaidKind k) { return k == NavaidKind::localizer_ils || k == NavaidKind::localizer; }
inline bool is_dme(NavaidKind k) { return k == NavaidKind::dme_paired || k == NavaidKind::dme; }

// "VOR", "NDB", "LOC", "DME", ... for the page and the logs.
const char* kind_name(NavaidKind k);

}  // namespace host::world
