// Any text as a panel.cfg: the reader makes problems of what it cannot use and throws nothing;
// a path it confines never climbs out of its folder further than it may.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/base/input_error.h"
#include "host/panel/panel_cfg.h"
#include "tests/fuzz/targets/fuzz_check.h"

namespace {

// Inside its folder, or at most `up` folders above it by leading ".." alone.
void confine(const std::string& text, int up = 0) {
    try {
        std::string path = host::panel::confined_path(text, "panel folder", up);
        const int climb = host::panel::climb_of(path);
        FUZZ_CHECK(climb >= 0 && climb <= up);
        std::string rest = path;
        for (int i = 0; i < climb && rest.starts_with(".."); ++i) rest.erase(0, rest.size() > 2 ? 3 : 2);
        FUZZ_CHECK(rest.empty() || rest[0] != '/');
        FUZZ_CHECK(rest != ".." && !rest.starts_with("../") && rest.find("/../") == std::string::npos &&
                   !rest.ends_with("/.."));
        FUZZ_CHECK(path.find('\\') == std::string::npos);
    } catch (const host::InputError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace host::panel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A panel two folders down the simulator's, as real ones share files with their neighbours.
    PanelConfig config = parse_panel_cfg(text, "panel.cfg", Climb{2, 2});
    for (const Problem& p : config.problems) (void)problem_line(config.name, p);
    for (const auto* list : {&config.windows, &config.virtual_cockpits}) {
        for (const Window& w : *list) {
            (void)section_name(w);
            for (const Problem& p : w.problems) (void)problem_line(config.name, p);
            for (const Background& b : w.backgrounds) confine(b.file, 2);
            for (const GaugeLine& g : w.gauges) confine(g.module, 2);
        }
    }
    for (WindowPick pick : {WindowPick{}, WindowPick{{}, true}, WindowPick{0, false}, WindowPick{7, false}}) {
        try {
            for (const Window* w : choose_windows(config, pick)) FUZZ_CHECK(w->kind == Window::Kind::window);
        } catch (const host::InputError&) {
        }
    }
    confine(text.substr(0, 512));
    confine(text.substr(0, 512), 3);
    return 0;
}
