// An aircraft's panel.cfg as the simulator reads it: [WindowNN] sections with their size,
// background and gauge lines, [VCockpitNN] sections, [Window Titles]. Only the text is read
// here; modules and bitmaps are opened by panel_window.
//
//   [Window00]
//   size_mm=640,480              the window's design size: the unit gauge coordinates use
//   file=background.bmp          inside the panel folder; file_1024=, file_1024_night= too
//   background_color=16,16,16    the fill where no bitmap is
//   position=0  visible=1  ident=MAIN_PANEL
//   gauge00=Brevanolis!Brevanolis, 0, 0             native size
//   gauge01=TESMORA!TESMORA, 420, 0, 210            width 210, aspect ratio kept
//   gauge02=Radios\Com!Com1, 420, 110, 210, 60, X   in a folder; both sizes; a parameter
//   window_size=1.0,0.75  window_pos=0,0.25  zorder=2  type=SPECIAL ...   the simulator's own
//
// `//` and `;` start comments; section names and keys are case-insensitive. Nothing here
// throws for what a file says: every line the simulator could not use is a Problem of the
// section it is in, so that one window's faults never stop another from being drawn.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/base/input_error.h"
#include "host/render/image.h"

namespace host::panel {

struct Problem {
    enum class Level { error, warning };
    Level level = Level::error;
    int line = 0;
    std::string what;  // without the file and line
};

struct GaugeLine {
    std::string key;     // "gauge01" as written, lower-cased
    std::string module;  // "Radios/Com": a path inside the gauges folder, '/' between names
    std::string gauge;   // "Com1": the gauge name the module declares
    int x = 0, y = 0;
    std::optional<int> width, height;  // either may be given without the other
    std::string parameter;             // the fields after the height, as written
    int line = 0;
};

struct Background {
    std::string key;   // "file", "file_1024", "file_1024_night"
    std::string file;  // a path inside the panel folder, '/' between names
    int line = 0;
};

struct Window {
    enum class Kind { window, virtual_cockpit };
    Kind kind = Kind::window;
    int number = 0;    // [Window07] -> 7
    std::string title; // from [Window Titles], if any
    int line = 0;      // of the section header
    std::optional<int> size_width, size_height;  // size_mm; the height may be left out
    std::vector<Background> backgrounds;         // in line order
    std::optional<render::Rgb> background_color;
    std::optional<int> position;  // 0..8: where the simulator docks the window
    bool visible = true;
    std::string ident;
    std::string texture;            // [VCockpitNN] texture=, the model's texture it draws into
    // Where the simulator puts the window, as fractions of its screen: window_size=W,H and
    // window_pos=X,Y; window_size_ratio= stretches the background; zorder= stacks windows.
    struct Fraction2 {
        double x = 0, y = 0;
    };
    std::optional<Fraction2> screen_size, screen_pos;
    std::optional<double> size_ratio;
    std::optional<int> zorder;
    std::optional<int> pixel_width, pixel_height;  // pixel_size=W,H
    std::vector<GaugeLine> gauges;  // in line order
    std::vector<Problem> problems;  // of this section's lines, in line order
};

struct PanelConfig {
    std::string name;  // how messages call the file
    std::vector<Window> windows;           // [WindowNN], in file order
    std::vector<Window> virtual_cockpits;  // [VCockpitNN], in file order
    std::vector<Problem> problems;  // lines that belong to no window: shown with every window
};

// How many folders up a path may climb out of its own: the folder's depth inside the
// simulator's folder (--root), 0 without one. Real panels share bitmaps and gauges with
// `..\..\Other Aircraft\panel\...`.
struct Climb {
    int panel = 0;    // bitmaps, from the panel folder
    int modules = 0;  // gauge lines, from the deeper of the gauges and panel folders
};

// `name` is how messages call the file. Reads everything; throws nothing for the text.
PanelConfig parse_panel_cfg(const std::string& text, const std::string& name, Climb climb = {});

// "[Window07]", "[VCockpit01]": how messages name a section.
std::string window_section(int number);
std::string section_name(const Window& window);

// "NAME:LINE: what" for an error, "NAME:LINE: warning: what" for a warning.
std::string problem_line(const std::string& name, const Problem& problem);

// Which [WindowNN] a command draws: the first, one by number, or every one.
struct WindowPick {
    std::optional<int> number;  // the first when empty
    bool all = false;
};

// The windows `pick` names, in file order. Throws InputError when there is none (saying
// which virtual cockpits there are) or the number is not there (saying which windows are).
std::vector<const Window*> choose_windows(const PanelConfig& config, const WindowPick& pick);

// `text` as a path inside a folder: '\' read as '/', "." and "a/.." taken out, and at most
// `up` leading ".." kept ("../../Other/panel/x.bmp"). Throws InputError when it is absolute
// (a leading '/' or '\', a drive or a ':'), climbs further or holds a control byte; `folder`
// names the folder for the message ("panel folder").
std::string confined_path(const std::string& text, const std::string& folder, int up = 0);

// How many folders a confined path climbs: its leading "..".
int climb_of(const std::string& confined);

}  // namespace host::panel
