// Any text as a panel.cfg: the reader makes problems of what it cannot use and throws nothing;
// a path it confines never leaves its folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/base/input_error.h"
#include "host/panel/panel_cfg.h"
#include "tests/fuzz/targets/fuzz_check.h"

namespace {

void confine(const std::string& text) {
    try {
        std::string path = host::panel::confined_path(text, "panel folder");
        FUZZ_CHECK(path.empty() || path[0] != '/');
        FUZZ_CHECK(path != ".." && !path.starts_with("../") && path.find("/../") == std::string::npos &&
                   !path.ends_with("/.."));
        FUZZ_CHECK(path.find('\\') == std::string::npos);
    } catch (const host::InputError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace host::panel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    PanelConfig config = parse_panel_cfg(text, "panel.cfg");
    for (const Problem& p : config.problems) (void)problem_line(config.name, p);
    for (const auto* list : {&config.windows, &config.virtual_cockpits}) {
        for (const Window& w : *list) {
            (void)section_name(w);
            for (const Problem& p : w.problems) (void)problem_line(config.name, p);
            for (const Background& b : w.backgrounds) confine(b.file);
            for (const GaugeLine& g : w.gauges) confine(g.module);
        }
    }
    for (WindowPick pick : {WindowPick{}, WindowPick{{}, true}, WindowPick{0, false}, WindowPick{7, false}}) {
        try {
            for (const Window* w : choose_windows(config, pick)) FUZZ_CHECK(w->kind == Window::Kind::window);
        } catch (const host::InputError&) {
        }
    }
    confine(text.substr(0, 512));
    return 0;
}
