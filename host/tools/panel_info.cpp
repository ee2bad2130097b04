/*
 * Lists a panel.cfg as text: its windows, the gauge lines in each, the virtual cockpits and the
 * problems found. Each window is really loaded through PanelWindow, so the sizes, the background
 * and the placeholders are the ones a drawing would use, while virtual cockpits are only reported
 * as the file gives them. The result counts the windows that would be refused, and `strict`
 * affects that count but not which problems are printed.
 */
#include "host/tools/panel_info.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/base/printable.h"
#include "host/panel/panel_window.h"

namespace gaugehost {
namespace {

using host::panel::GaugeLine;
using host::panel::Problem;
using host::panel::Window;

std::string at(const GaugeLine& g) {
    std::string text = g.key + " (line " + std::to_string(g.line) + ") " + host::printable(g.module) + "!" +
                       host::printable(g.gauge) + " at " + std::to_string(g.x) + "," + std::to_string(g.y);
    return text;
}

std::string parameter(const GaugeLine& g) {
    return g.parameter.empty() ? "" : ", parameter '" + host::printable(g.parameter) + "'";
}

// A size that was left out shows as a dash, so a width of 300 alone reads " size 300x-". With
// neither given the result is empty.
std::string given_size(const GaugeLine& g) {
    if (!g.width && !g.height) return "";
    return " size " + (g.width ? std::to_string(*g.width) : std::string("-")) + "x" +
           (g.height ? std::to_string(*g.height) : std::string("-"));
}

// Takes the list by value because it sorts it, and the caller's list has to keep its order.
void print_problems(const std::string& name, std::vector<Problem> problems, std::ostream& out) {
    if (problems.empty()) return;
    std::stable_sort(problems.begin(), problems.end(), [](const Problem& a, const Problem& b) {
        return a.level != b.level ? a.level == Problem::Level::error : a.line < b.line;
    });
    out << "  problems:\n";
    for (const Problem& p : problems) out << "    " << host::panel::problem_line(name, p) << "\n";
}

std::string decimal(double v) {
    char text[32];
    // Three significant digits, not three decimals: 0.66667 prints as 0.667 and 1234.5 as
    // 1.23e+03.
    std::snprintf(text, sizeof text, "%.3g", v);
    return text;
}

// Where the simulator puts the window on its screen, as its keys say.
std::string on_screen(const Window& w) {
    std::string text;
    if (w.screen_size) text += "; screen size " + decimal(w.screen_size->x) + "," + decimal(w.screen_size->y);
    if (w.screen_pos) text += "; screen position " + decimal(w.screen_pos->x) + "," + decimal(w.screen_pos->y);
    if (w.size_ratio) text += "; size ratio " + decimal(*w.size_ratio);
    if (w.zorder) text += "; zorder " + std::to_string(*w.zorder);
    // The height is read once the width is known to be set, so the two must be set together.
    if (w.pixel_width) text += "; pixel size " + std::to_string(*w.pixel_width) + "x" + std::to_string(*w.pixel_height);
    return text;
}

// Returns whether render --panel would refuse the window.
bool print_window(const host::panel::PanelFile& file, const Window& w, const std::string& root, bool strict,
                  std::ostream& out) {
    // Loading happens before anything is printed, since the first line already needs the final
    // size and background.
    host::panel::PanelWindow loaded(w, file.path, file.gauges_dir, {.root = root});
    out << host::panel::section_name(w);
    if (!w.title.empty()) out << " " << host::printable(w.title);
    out << " (line " << w.line << "): " << loaded.width() << "x" << loaded.height() << ", "
        << loaded.background_source();
    // A window can name several background files. The one in use has just been printed as
    // "key=file", so the same text is built for each entry to leave that one out here.
    for (const host::panel::Background& b : w.backgrounds)
        if (b.key + "=" + b.file != loaded.background_source())
            out << "; also " << b.key << "=" << host::printable(b.file);
    if (w.position) out << "; position " << *w.position;
    if (!w.visible) out << "; hidden";
    if (!w.ident.empty()) out << "; ident " << host::printable(w.ident);
    out << on_screen(w) << "\n";
    // Lines in their order, each a gauge or a placeholder.
    for (const GaugeLine& g : w.gauges) {
        // A loaded gauge is found by its key and a placeholder by its line number. If a line has
        // neither, only its position and parameter are printed.
        const host::panel::LoadedGauge* gauge = nullptr;
        for (const host::panel::LoadedGauge& lg : loaded.gauges())
            if (lg.line == g.key) gauge = &lg;
        const host::panel::Placeholder* placeholder = nullptr;
        for (const host::panel::Placeholder& p : loaded.placeholders())
            if (p.line.line == g.line) placeholder = &p;
        out << "  " << at(g);
        if (gauge != nullptr) {
            const host::render::Rect& r = gauge->placement->place;
            out << ", " << r.width << "x" << r.height << " (native " << gauge->placement->native_width << "x"
                << gauge->placement->native_height << "): " << host::printable(gauge->file);
        } else if (placeholder != nullptr) {
            out << ", " << placeholder->place.width << "x" << placeholder->place.height << ": placeholder, "
                << placeholder->why;
        }
        out << parameter(g) << "\n";
    }
    // Joins the problems from reading the file with those from loading the gauges, in a copy, so
    // that they are sorted and printed as one list.
    std::vector<Problem> problems = w.problems;
    problems.insert(problems.end(), loaded.problems().begin(), loaded.problems().end());
    print_problems(file.config.name, problems, out);
    return !host::panel::report_window(file.config, loaded, strict).errors.empty();
}

}  // namespace

std::size_t print_panel_info(const std::string& panel_cfg, const std::string& gauges_dir, const std::string& root,
                             bool strict, std::ostream& out) {
    host::panel::PanelFile file = host::panel::read_panel_file(panel_cfg, gauges_dir, root);
    const host::panel::PanelConfig& c = file.config;
    out << c.name << ": " << c.windows.size() << " window(s), " << c.virtual_cockpits.size()
        << " virtual cockpit(s); modules from " << host::printable(file.gauges_dir) << "\n";
    if (!c.problems.empty()) {
        out << "outside any window:\n";
        print_problems(c.name, c.problems, out);
    }
    std::size_t refused = 0;
    // print_window prints as a side effect, so it has to be called for each window even when one
    // has already been refused.
    for (const Window& w : c.windows) refused += print_window(file, w, root, strict, out) ? 1 : 0;
    for (const Window& v : c.virtual_cockpits) {
        out << host::panel::section_name(v) << " (line " << v.line << "): virtual cockpit, texture ";
        if (v.texture.empty())
            out << "none";
        else
            out << "'" << host::printable(v.texture) << "'";
        if (v.size_width) out << ", size_mm " << *v.size_width;
        if (v.size_width && v.size_height) out << "," << *v.size_height;
        if (v.pixel_width) out << ", pixel size " << *v.pixel_width << "x" << *v.pixel_height;
        out << ", " << v.gauges.size() << " gauge line(s), not drawn by the preview\n";
        // These gauges are never loaded, so there is no placed size to show and given_size prints
        // what the line itself says.
        for (const GaugeLine& g : v.gauges) out << "  " << at(g) << given_size(g) << parameter(g) << "\n";
        print_problems(c.name, v.problems, out);
    }
    return refused;
}

}  // namespace gaugehost
