/*
 * Loads one window of a parsed panel.cfg for drawing and decides whether its problems allow that.
 * read_panel_file parses the text under the climb limits that climb_within works out; open_window
 * then builds a PanelWindow, which sizes and fills the background before it loads the gauge
 * modules, and passes it to report_window. Faults collect as Problems with a line number instead
 * of stopping the load, so a refusal can list them together. Errors make open_window throw
 * PanelRefused, while warnings go back with the window.
 */
#include "host/panel/panel_window.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "host/base/ascii_case.h"
#include "host/base/bounded_file.h"
#include "host/base/host_error.h"
#include "host/base/printable.h"
#include "host/limits.h"
#include "host/panel/gauge_folder.h"
#include "host/render/dib.h"
#include "host/render/module_bitmaps.h"
#include "host/render/scale.h"

namespace host::panel {
namespace {

namespace fs = std::filesystem;

// Where a window's bitmap should be and is not, so that the gap is plain.
constexpr render::Rgb kNeutralFill{128, 128, 128};

std::string shown(const std::string& path) { return printable(path, limits::kErrorLineBytes / 4); }

std::string colour_text(const render::Rgb& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// The background keys in the order a command's options prefer them.
std::vector<std::string> preferred_backgrounds(const DrawOptions& options) {
    // Night is tested before the resolution, so it wins when both are asked for. The later names
    // are fallbacks, used when the section lacks the earlier ones.
    if (options.night) return {"file_1024_night", "file_1024", "file"};
    if (options.resolution == 1024) return {"file_1024", "file"};
    return {"file", "file_1024"};
}

}  // namespace

PanelWindow::PanelWindow(const Window& window, const std::string& panel_cfg, const std::string& gauges_dir,
                         const DrawOptions& options)
    : window_(window) {
    fs::path panel_dir = fs::path(panel_cfg).parent_path();
    // The background comes first because load_gauge checks each placement against its bounds.
    load_background(panel_dir.empty() ? "." : panel_dir.string(), options);
    std::string panel_folder = panel_dir.empty() ? "." : panel_dir.string();
    // Module folders in search order, each with its own depth under the root as the climb limit. A
    // folder outside the root gets 0, so paths may not climb out of it.
    std::vector<ModuleDir> dirs = {{gauges_dir, depth_inside(gauges_dir, options.root).value_or(0)},
                                   {panel_folder, depth_inside(panel_folder, options.root).value_or(0)}};
    for (const GaugeLine& line : window.gauges) load_gauge(line, dirs);
    // Background problems can carry a later line than gauge problems found after them, so they are
    // put in line order here; the stable sort keeps the order found for problems of one line.
    std::stable_sort(problems_.begin(), problems_.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
}

void PanelWindow::problem(Problem::Level level, int line, std::string what) {
    problems_.push_back(Problem{level, line, std::move(what)});
}

// Picks the bitmap, then the window's size, then the pixels, in that order, since the size may
// come from the bitmap. Leaves background_ at the window's final size in every case, with
// background_source_ saying where it came from.
void PanelWindow::load_background(const std::string& panel_dir, const DrawOptions& options) {
    const Window& w = window_;
    std::vector<std::string> wanted = preferred_backgrounds(options);
    const Background* chosen = nullptr;
    // The outer loop runs over the preferences, so the preferred key wins wherever it stands in
    // the section; of two lines with the same key the first is taken.
    for (const std::string& key : wanted) {
        for (const Background& b : w.backgrounds)
            if (b.key == key) {
                chosen = &b;
                break;
            }
        if (chosen) break;
    }
    // A resolution of 0 means none was asked for, and then a fallback is not worth a warning. With
    // night set and only file= present, the warning names file_1024_night= as absent and file= as
    // drawn.
    bool asked = options.night || options.resolution != 0;
    if (chosen && asked && chosen->key != wanted.front())
        problem(Problem::Level::warning, chosen->line,
                section_name(w) + " has no " + wanted.front() + "=, drawn with " + chosen->key + "=");

    std::optional<render::Image> picture;
    bool missing = false;
    if (chosen) {
        std::optional<fs::path> file = find_inside(panel_dir, chosen->file);
        std::string fill = w.background_color ? "background_color" : "a neutral grey";
        if (!file) {
            missing = true;
            problem(Problem::Level::warning, chosen->line,
                    "no background bitmap " + shown((fs::path(panel_dir) / chosen->file).string()) + "; filled with " +
                        fill);
        } else {
            // An unreadable bitmap is treated like an absent one: a warning and a fill, so the
            // gauges can still be shown.
            try {
                picture = render::decode_dib(render::read_bmp_file(file->string()));
            } catch (const std::exception& e) {
                missing = true;
                problem(Problem::Level::warning, chosen->line, std::string(e.what()) + "; filled with " + fill);
            }
        }
    }
    // Matters only without size_mm, when the bitmap sets the window's size; otherwise it is scaled
    // to the window below.
    if (picture && !w.size_width &&
        (picture->width > limits::kPanelSidePixels || picture->height > limits::kPanelSidePixels)) {
        problem(Problem::Level::error, w.line,
                section_name(w) + " has no size_mm and its bitmap is larger than " +
                    std::to_string(limits::kPanelSidePixels) + " pixels a side");
        picture.reset();
    }
    int width = 0, height = 0;
    if (w.size_width) {
        width = *w.size_width;
        // One value: the simulator takes the height from the bitmap's aspect, or makes it square.
        long long h = picture ? (2LL * width * picture->height + picture->width) / (2LL * picture->width) : width;
        // The computed height is rounded to nearest by adding half the divisor: width 100 with a
        // 3x2 bitmap gives (400 + 3) / 6 = 67. A very flat bitmap can round to 0, which the clamp
        // raises to 1. A height written in size_mm is used as it is.
        height = w.size_height.value_or(static_cast<int>(std::clamp<long long>(h, 1, limits::kPanelSidePixels)));
    } else if (picture) {
        width = picture->width;
        height = picture->height;
    } else {
        problem(Problem::Level::error, w.line, section_name(w) + " has no size_mm and no background bitmap to size it");
        // A one-pixel size keeps background_ a real image so the gauges can still be loaded and
        // their problems reported; the error just recorded makes open_window refuse the window.
        width = height = 1;
    }
    // The section's own colour comes first, and grey marks a bitmap that was named but could not
    // be used. A section that names neither gets the default Rgb.
    render::Rgb fill = w.background_color.value_or(missing ? kNeutralFill : render::Rgb{});
    if (picture && (picture->width != width || picture->height != height))
        background_ = render::scale_nearest(*picture, width, height);
    else if (picture)
        background_ = std::move(*picture);
    else
        background_ = render::Image(width, height, fill);
    // Still true after the move above: moving out of *picture leaves the optional engaged.
    if (picture)
        background_source_ = chosen->key + "=" + chosen->file;
    else if (w.background_color)
        background_source_ = "background_color " + colour_text(*w.background_color);
    else
        background_source_ = missing ? "a neutral grey for a missing bitmap" : "no background";
}

// Recorded as a warning, so a gauge that cannot be loaded leaves a marked spot and the window is
// still drawn unless strict is set.
void PanelWindow::add_placeholder(const GaugeLine& line, const std::string& why) {
    placeholders_.push_back(Placeholder{line, placeholder_place(line), why});
    problem(Problem::Level::warning, line.line, line.key + ": " + why + "; drawn as a placeholder");
}

// Ends in one of three ways: the gauge is added to gauges_, a placeholder takes its spot, or an
// error is recorded with neither.
void PanelWindow::load_gauge(const GaugeLine& line, const std::vector<ModuleDir>& dirs) {
    // Placeholders do not use up this limit, since gauges_ grows only when a module has loaded and
    // been placed.
    if (gauges_.size() == limits::kWindowGauges)
        return add_placeholder(line, "more than " + std::to_string(limits::kWindowGauges) + " modules in one window");
    FoundModule found;
    LoadedGauge g;
    try {
        found = load_from_gauges(dirs, line.module);
        g.host = std::move(found.gauge);
    } catch (const InputError& e) {
        // An InputError's text is shown as it stands; other failures below get the module's path
        // in front, or the name from the line when no path was found.
        return add_placeholder(line, e.what());
    } catch (const std::exception& e) {
        return add_placeholder(line,
                               shown(found.path.empty() ? line.module : found.path) + " does not load: " + e.what());
    }
    // The module's declared name has to match the part after '!' in the line, or a different gauge
    // would be drawn in its place.
    if (!same_name(g.host->gauge_name(), line.gauge))
        return add_placeholder(line, line.module + " declares no gauge '" + printable(line.gauge) + "' (it declares '" +
                                         printable(g.host->gauge_name()) + "')");
    g.file = found.path;
    g.line = line.key;
    try {
        g.fetch = render::bitmap_fetch(*g.host, found.bitmap_dir);
        size_gauge(g, line.module);
    } catch (const InputError& e) {
        // Unlike the other failures here, this is an error without a placeholder, so open_window
        // refuses the window.
        return problem(Problem::Level::error, line.line, e.what());
    } catch (const std::exception& e) {
        return add_placeholder(line, e.what());
    }
    Placement placement = place_gauge(line, g.width, g.height);
    // Partial overlap passes without a word. In a 640x480 window, a gauge 100 wide at x=-50 still
    // shows, while one at x=700 gets the warning; it is kept in gauges_ all the same.
    if (placement.place.intersect(background_.bounds()).empty())
        problem(Problem::Level::warning, line.line,
                line.key + " at (" + std::to_string(line.x) + "," + std::to_string(line.y) + ") size " +
                    std::to_string(placement.place.width) + "x" + std::to_string(placement.place.height) +
                    " lies entirely outside the " + std::to_string(width()) + "x" + std::to_string(height()) +
                    " window");
    g.placement = placement;
    gauges_.push_back(std::move(g));
}

// Draws on a copy, so background_ stays free of placeholders and the call can be repeated.
render::Image PanelWindow::backdrop(const render::TextRenderer& text) const {
    render::Image out = background_;
    for (const Placeholder& p : placeholders_) draw_placeholder(out, p, text);
    return out;
}

// Without a root nothing may climb. A panel folder outside the root is refused, but a gauges
// folder outside it merely counts as depth 0.
Climb climb_within(const std::string& panel_cfg, const std::string& gauges_dir, const std::string& root) {
    if (root.empty()) return {};
    fs::path panel_dir = fs::path(panel_cfg).parent_path();
    std::string panel_folder = panel_dir.empty() ? "." : panel_dir.string();
    std::optional<int> panel = depth_inside(panel_folder, root);
    if (!panel)
        throw InputError("--root " + printable(root, limits::kErrorLineBytes / 4) + " does not hold the panel folder " +
                         printable(panel_folder, limits::kErrorLineBytes / 4));
    int gauges = depth_inside(gauges_dir, root).value_or(0);
    // Gauge lines are parsed before it is known which folder holds the module, so the deeper one
    // sets the limit: depths 3 and 1 give Climb{3, 3}. The constructor's ModuleDir entries then
    // carry each folder's own depth.
    return Climb{*panel, std::max(*panel, gauges)};
}

PanelFile read_panel_file(const std::string& panel_cfg, const std::string& gauges_dir, const std::string& root) {
    std::vector<uint8_t> bytes = read_bounded_file(panel_cfg, limits::kPanelCfgBytes, "panel.cfg");
    std::error_code error;
    // Only a folder the caller named is checked; the default one may be absent. The error_code
    // overload makes a failed lookup read as "no such folder" instead of throwing a filesystem
    // error.
    if (!gauges_dir.empty() && !fs::is_directory(gauges_dir, error))
        throw InputError("--gauges " + printable(gauges_dir, limits::kErrorLineBytes / 4) + ": no such folder");
    std::string gauges = gauges_dir.empty() ? default_gauges_dir(panel_cfg) : gauges_dir;
    return PanelFile{panel_cfg,
                     parse_panel_cfg(std::string(bytes.begin(), bytes.end()), panel_cfg,
                                     climb_within(panel_cfg, gauges, root)),
                     gauges};
}

namespace {

struct Counts {
    std::size_t errors = 0, warnings = 0;
};

Counts count(const std::vector<Problem>& problems) {
    Counts c;
    // The conditional yields the counter itself, not a copy, so ++ raises the one chosen.
    for (const Problem& p : problems) (p.level == Problem::Level::error ? c.errors : c.warnings)++;
    return c;
}

std::string counted(std::size_t n, const std::string& word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// "NAME: not drawn here: [Window01] 2 errors; [VCockpit01] 1 warning (...)", or empty.
std::string other_sections(const PanelConfig& config, const Window& drawn) {
    std::string list;
    std::size_t left_out = 0;
    auto add = [&](const Window& w) {
        // Compares addresses, so `drawn` has to be the element inside `config`; an equal copy
        // would be listed as another section.
        if (&w == &drawn || w.problems.empty()) return;
        Counts c = count(w.problems);
        std::string entry = section_name(w) + " " +
                            (c.errors ? counted(c.errors, "error") + (c.warnings ? ", " : "") : "") +
                            (c.warnings ? counted(c.warnings, "warning") : "");
        // Keeps the list to about half an error line. An entry that does not fit is counted
        // instead, and a shorter one after it may still go in.
        if (list.size() + entry.size() > limits::kErrorLineBytes / 2)
            ++left_out;
        else
            list += (list.empty() ? "" : "; ") + entry;
    };
    for (const Window& w : config.windows) add(w);
    for (const Window& w : config.virtual_cockpits) add(w);
    if (list.empty() && left_out == 0) return "";
    return config.name + ": not drawn here: " + list +
           (left_out ? "; " + std::to_string(left_out) + " more sections" : "") +
           " (--window N or info --panel shows them)";
}

}  // namespace

// Merges the file's, the section's and the loaded window's problems into one list in line order,
// then splits it by level.
WindowReport report_window(const PanelConfig& config, const PanelWindow& window, bool strict) {
    std::vector<Problem> all = config.problems;
    const Window& drawn = window.window();
    all.insert(all.end(), drawn.problems.begin(), drawn.problems.end());
    all.insert(all.end(), window.problems().begin(), window.problems().end());
    // Levels are raised before the split, so under strict a lone warning is enough to refuse the
    // window.
    if (strict)
        for (Problem& p : all) p.level = Problem::Level::error;
    std::stable_sort(all.begin(), all.end(), [](const Problem& a, const Problem& b) { return a.line < b.line; });
    WindowReport report;
    for (const Problem& p : all)
        (p.level == Problem::Level::error ? report.errors : report.warnings).push_back(problem_line(config.name, p));
    // Found again by number because other_sections needs the address of the config's own entry.
    const Window* in_config = nullptr;
    for (const Window& w : config.windows)
        if (w.number == drawn.number) in_config = &w;
    report.others = in_config ? other_sections(config, *in_config) : "";
    return report;
}

OpenedWindow open_window(const PanelFile& file, const Window& window, const DrawOptions& options) {
    PanelWindow loaded(window, file.path, file.gauges_dir, options);
    WindowReport report = report_window(file.config, loaded, options.strict);
    // Checked after the whole window has loaded, so one refusal carries the errors first and then
    // the warnings, not just the first fault met.
    if (!report.errors.empty()) {
        std::vector<std::string> lines = report.errors;
        lines.insert(lines.end(), report.warnings.begin(), report.warnings.end());
        throw PanelRefused(file.config.name + ": " + section_name(window) +
                               " not drawn: " + counted(report.errors.size(), options.strict ? "problem" : "error") +
                               (options.strict ? " (--strict)" : ""),
                           std::move(lines), report.others);
    }
    return OpenedWindow{std::move(loaded), std::move(report.warnings), std::move(report.others), file.gauges_dir};
}

}  // namespace host::panel
