// `expect GAUGE ELEMENT VALUE`: which element a script's word means, whether the value can be
// what that element shows, and whether it shows it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/gauge/gauge_host.h"

namespace host::engine {

// An element's name: the name frame/sim_ids.h gives the host variable it shows ("com1_standby"),
// none for an element that shows none the header names.
std::optional<std::string> element_name(const ElementInfo& element);

// The element `written` means: "#3" or "3", or its name with case, blanks, '_' and '-' ignored
// ("COM1 standby" is com1_standby). InputError with a "did you mean" for a near miss.
std::size_t find_element(const std::vector<ElementInfo>& elements, const std::string& written);

// InputError when `expected` cannot be what the element shows: "hidden" or "shown" for any,
// else a text element's text, an icon's image number, a slider's "X" or "X,Y".
void check_element_value(const ElementInfo& element, const std::string& expected);

// nullopt when the view shows `expected`; else what it shows instead:
// "expected \"118.50\", got \"118.52\"", "expected image 2, got image 1". Numbers compare as
// the log prints them (six significant digits).
std::optional<std::string> element_difference(const ElementInfo& element, const ElementView& view,
                                              const std::string& expected);

// "#2 string (95,101)", as the log names an element.
std::string element_label(const std::vector<ElementInfo>& elements, std::size_t index);

}  // namespace host::engine
