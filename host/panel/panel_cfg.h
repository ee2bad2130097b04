// An aircraft's panel.cfg as the simulator reads it: [WindowNN] sections with their size,
// background and gauge lines. Only the text is read here; modules are opened by panel_window.
//
//   [Window00]
//   size_mm=640,480              the window's design size: the unit gauge coordinates use
//   file=background.bmp          beside the panel.cfg
//   position=0  visible=1  ident=MAIN_PANEL
//   gauge00=Brevanolis!Brevanolis, 0, 0             native size
//   gauge01=TESMORA!TESMORA, 420, 0, 210            width 210, aspect ratio kept
//   gauge02=TESMORA!TESMORA, 420, 110, 210, 60      both given
//
// `//` and `;` start comments; section names and keys are case-insensitive.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/base/input_error.h"

namespace host::panel {

struct GaugeLine {
    std::string key;     // "gauge01" as written, lower-cased
    std::string module;  // "Brevanolis": a module name, never a path
    std::string gauge;   // "Brevanolis": the gauge name the module declares
    int x = 0, y = 0;
    std::optional<int> width, height;  // height only with width
    int line = 0;
};

struct Window {
    int number = 0;                              // [Window07] -> 7
    std::string title;                           // from [Window Titles], if any
    int line = 0;                                // of the section header
    std::optional<int> size_width, size_height;  // size_mm
    std::string background;                      // file=, as written
    int background_line = 0;
    std::optional<int> position;  // 0..8: where the simulator docks the window
    bool visible = true;
    std::string ident;
    std::vector<GaugeLine> gauges;  // in line order
};

struct PanelConfig {
    std::vector<Window> windows;        // in file order
    std::vector<std::string> warnings;  // "NAME:LINE: warning: ...", one line each
};

// `name` is how messages call the file. Throws InputError "NAME:LINE: what is wrong"
// at the first line the simulator could not use.
PanelConfig parse_panel_cfg(const std::string& text, const std::string& name);

// "[Window07]": how messages name a window.
std::string window_section(int number);

// The window `number`, or the first one when `number` is empty. Throws InputError.
const Window& choose_window(const PanelConfig& config, std::optional<int> number, const std::string& name);

}  // namespace host::panel
