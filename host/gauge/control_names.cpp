#include "host/gauge/control_names.h"

#include <span>

#include "brevanolis/radio_stack_names.h"
#include "tesmora/adf_transponder_names.h"

namespace host {
namespace {

struct GaugeControls {
    const char* gauge_name;
    std::span<const char* const> names;  // index for index with the mouse list
};

constexpr GaugeControls kKnown[] = {
    {"Brevanolis", brevanolis::control_names},
    {"TESMORA", tesmora::control_names},
};

}  // namespace

std::optional<std::string> known_control_name(const std::string& gauge_name, std::size_t list_size, std::size_t area) {
    for (const GaugeControls& known : kKnown)
        if (gauge_name == known.gauge_name && list_size == known.names.size() && area < list_size &&
            known.names[area] != nullptr)
            return known.names[area];
    return std::nullopt;
}

std::string control_name(const std::string& gauge_name, std::size_t list_size, std::size_t area) {
    return known_control_name(gauge_name, list_size, area).value_or("area " + std::to_string(area));
}

}  // namespace host
