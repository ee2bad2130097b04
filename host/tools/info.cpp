/*
 * Prints a gauge module's contents as text, or runs named checks on it and reports which fail. For
 * a .gau both paths first read the file as a PE image and scan its code, and only then load it as
 * a gauge. The listing walks the element chain and mouse list, then installs the gauge and
 * services it once, so print_info changes the gauge it is given. The checks go through one choice
 * of names, which decides what runs, what is counted and what a test suite shows as skipped.
 */
#include "host/tools/info.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "frame/host_records.h"
#include "host/base/ascii_case.h"
#include "host/base/hex.h"
#include "host/base/input_error.h"
#include "host/base/nearest_word.h"
#include "host/base/printable.h"
#include "host/gauge/control_names.h"
#include "host/gauge/gauge_loader.h"
#include "host/inspect/module_checks.h"
#include "host/inspect/pe_report.h"
#include "host/limits.h"
#include "host/panel/loaded_gauge.h"
#include "host/render/dib.h"

namespace gaugehost {
namespace {

using host::hex;

// Red is the low byte, then green, then blue: 0x000080FF is shown as rgb(255,128,0).
std::string colour(uint32_t c) {
    char text[48];
    std::snprintf(text, sizeof text, "0x%08X rgb(%u,%u,%u)", c, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return text;
}

// Fifteen significant digits keep more of a scale than a stream's default six, yet 0.1 still
// prints as 0.1 and not as 0.10000000000000001.
std::string precise(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

const char* cursor_name(int32_t cursor) {
    switch (cursor) {
        case -1: return "none";
        case 1: return "up arrow";
        case 2: return "down arrow";
        case 5: return "hand";
        default: return "other";
    }
}

// Joins the numbers with single spaces; an empty list gives an empty string, so the caller's label
// then stands alone.
std::string tokens(const std::vector<uint32_t>& list) {
    std::ostringstream out;
    for (std::size_t i = 0; i < list.size(); ++i) out << (i ? " " : "") << list[i];
    return out.str();
}

std::string bitmap_line(uint32_t id, const std::vector<uint8_t>& dib) {
    std::ostringstream out;
    out << "  " << hex(id) << "  ";
    // A bitmap that cannot be parsed gets the error text in place of its size, so one bad resource
    // does not end the listing.
    try {
        host::render::DibInfo info = host::render::parse_dib(dib);
        out << info.width << "x" << info.height << "x" << info.bit_count
            << (info.top_down ? " top-down" : "");
    } catch (const host::HostError& e) {
        out << e.what();
    }
    return out.str();
}

// A .gau is a PE image; anything else is left to the module loader to take or refuse.
bool is_pe_module(const std::string& path) {
    // Only the extension decides, in any letter case; the file's bytes are not looked at here.
    return host::ascii_lower(std::filesystem::path(path).extension().string()) == ".gau";
}

}  // namespace

namespace {

const char* const kLoadCheck = "loads in the host";

bool named(const std::vector<std::string>& names, const std::string& check) {
    for (const std::string& n : names)
        if (host::same_name(n, check)) return true;
    return false;
}

// An empty only list admits every check, and skip is applied after it, so a check named in both
// lists is left out.
bool chosen(const CheckChoice& c, const std::string& check) {
    return (c.only.empty() || named(c.only, check)) && !named(c.skip, check);
}

}  // namespace

std::vector<std::string> module_check_names() {
    std::vector<std::string> names = host::inspect::check_names();
    // The load check is not one of the inspector's, so it is added here; the same list gives the
    // known names and the total in the closing line.
    names.push_back(kLoadCheck);
    return names;
}

void check_choice_names(const CheckChoice& choice) {
    std::vector<std::string> known = module_check_names();
    // Both lists are walked by address, so the message can tell which option held the unknown
    // name.
    for (const auto* list : {&choice.only, &choice.skip})
        for (const std::string& n : *list) {
            if (named(known, n)) continue;
            // A close known name is offered when there is one; otherwise the message points to the
            // list that info prints.
            std::optional<std::string> near = host::nearest_word(n, known);
            throw host::InputError(std::string(list == &choice.only ? "--only" : "--skip") + ": no check '" +
                                   host::printable(n) + "'; " +
                                   (near ? "did you mean '" + *near + "'?" : "the checks are those `info` lists"));
        }
}

// One line per failed check on `err`; the host loading the module is the last check.
int check_module_file(const std::string& path, const CheckChoice& choice, std::ostream& out, std::ostream& err,
                      TestSuite* suite) {
    if (!is_pe_module(path)) throw host::InputError("info --check takes a .gau, a PE module; not " + path);
    auto started = std::chrono::steady_clock::now();
    // An error from reading the image is not caught here: it leaves before the suite is filled,
    // and the caller has to make its own case for the file.
    host::pe::Image image = host::pe::Image::load_file(path);
    std::vector<host::inspect::CheckResult> results =
        host::inspect::check_module(image, host::inspect::scan_for_sse(image));
    // The name is held to a quarter of the error line's limit, which leaves room for the problem
    // written after it.
    std::string name = host::printable(path, host::limits::kErrorLineBytes / 4);
    std::vector<TestCase> cases;
    std::size_t ran = 0, failed = 0;
    // Records one check as skipped, passed or failed. Each problem is a line of its own on err and
    // in the case's message, but the check counts once in failed: a check with three problems
    // prints three lines and adds one. Its problems are dropped when the check was not chosen.
    auto one = [&](const std::string& check, const std::vector<std::string>& problems) {
        TestCase c{.name = check, .classname = name};
        if (!chosen(choice, check)) {
            c.skipped = true;
        } else {
            ++ran;
            std::string message;
            for (const std::string& p : problems) {
                std::string line = host::error_line(name + ": " + p);
                err << line << "\n";
                message += (message.empty() ? "" : "\n") + line;
            }
            if (!problems.empty()) {
                c.failure = message;
                ++failed;
            }
        }
        cases.push_back(std::move(c));
    };
    for (const host::inspect::CheckResult& r : results) one(std::string(r.name), r.problems);
    std::vector<std::string> load;
    // The module is loaded and installed only when this check was chosen; the test inside the
    // lambda comes too late to prevent that.
    if (chosen(choice, kLoadCheck)) {
        try {
            // Any standard exception, not only the host's own error type, becomes a problem of
            // this check, so the suite is still completed.
            host::load_gauge(path)->install();
        } catch (const std::exception& e) {
            load.push_back(std::string("does not load in the host: ") + e.what());
        }
    }
    one(kLoadCheck, load);
    // The suite is filled before the failure return, so a report holds the failed checks too. The
    // time covers reading the image, the checks and the load.
    if (suite != nullptr) {
        suite->name = name;
        suite->cases = std::move(cases);
        suite->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    if (failed > 0) return 1;
    std::size_t all = module_check_names().size();
    // A partial run says so: if one check was chosen out of eight, the line would read "passes the
    // 1 of 8 checks it ran".
    if (ran == all)
        out << name << ": passes all " << ran << " checks\n";
    else
        out << name << ": passes the " << ran << " of " << all << " checks it ran\n";
    return 0;
}

void print_module_file(const std::string& path, const std::string& bitmap_dir, std::ostream& out) {
    if (is_pe_module(path)) {
        host::pe::Image image = host::pe::Image::load_file(path);
        host::inspect::print_pe_report(image, host::inspect::scan_for_sse(image), out);
        out << "\n";
        // Flushed before the gauge is loaded, so the report is already out whatever the load then
        // does.
        out.flush();
    }
    host::panel::LoadedGauge g = host::panel::load_gauge_file(path, bitmap_dir);
    print_info(*g.host, g.fetch, bitmap_dir, out);
}

void print_info(host::GaugeHost& gauge, const host::render::BitmapStore::Fetch& bitmaps,
                const std::string& bitmap_dir, std::ostream& out) {
    out << "module      " << gauge.describe() << "\n";
    out << "module id   " << hex(gauge.module_id()) << ", version " << hex(gauge.module_version()) << "\n";
    out << "gauge       \"" << gauge.gauge_name() << "\", header version " << gauge.header_version()
        << ", default size " << gauge.default_size_mm() << " mm";
    std::vector<uint32_t> other = gauge.gauge_header_other_words();
    out << ", user data/parameters/usage " << tokens(other) << "\n";

    const auto& elements = gauge.elements();
    out << "\nelement chain (" << elements.size() << ", drawn in this order)\n";
    // Each kind uses only some of the element's fields, so the switch prints just those that apply
    // to it.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const host::ElementInfo& e = elements[i];
        out << "  #" << i << " " << host::kind_name(e.kind) << " at (" << e.x << "," << e.y << ") flags "
            << hex(e.declared_flags);
        switch (e.kind) {
            case host::ElementKind::kStaticImage:
                out << " bitmap " << hex(static_cast<uint32_t>(e.bitmap_id));
                break;
            case host::ElementKind::kIcon:
                out << " bitmaps " << hex(static_cast<uint32_t>(e.bitmap_id)) << " x" << e.image_count
                    << " switch " << e.switch_type << " source " << tokens(e.source_tokens);
                break;
            case host::ElementKind::kSlider:
                out << " bitmap " << hex(static_cast<uint32_t>(e.bitmap_id)) << " sources " << tokens(e.source_tokens)
                    << " scales " << precise(e.x_scale) << " " << precise(e.y_scale);
                break;
            case host::ElementKind::kString:
                out << " box " << e.box_width << "x" << e.box_height << " colour " << colour(e.text_colour)
                    << " font \"" << e.font << "\" weight " << e.font_weight << " charset " << e.charset
                    << " format " << hex(e.format_flags) << " sources " << tokens(e.source_tokens);
                break;
        }
        out << "\n";
    }

    const auto& mouse = gauge.mouse_list();
    out << "\nmouse list (" << mouse.size() << " records)\n";
    for (std::size_t i = 0; i < mouse.size(); ++i) {
        const host::MouseArea& m = mouse[i];
        // A kind outside 1 to 3 is printed as "?" so that an unexpected record still shows its
        // other fields.
        const char* kind = m.kind == 1 ? "parent" : m.kind == 2 ? "child" : m.kind == 3 ? "end" : "?";
        out << "  #" << i << " " << kind << " box (" << m.x << "," << m.y << " " << m.width << "x" << m.height
            << ") cursor " << m.cursor << " (" << cursor_name(m.cursor) << ") flags " << hex(m.flags)
            << (m.repeats() ? " repeat" : "") << " help " << m.help_id << " event " << m.event_id
            << (m.handler != 0 ? " handler" : "");
        if (auto name = gauge.control_name(i)) out << " \"" << *name << "\"";
        out << "\n";
    }

    // The order matters here. Lookups made up to the end of install are taken and thrown away
    // first, so the second take_lookups returns just those the pre-update made.
    gauge.install();
    gauge.take_lookups();
    gauge.service(frame::kPreUpdate);
    out << "\nhost variables refreshed at pre-update: " << tokens(gauge.take_lookups()) << "\n";
    // Key events and sounds that the install or the update left behind are taken and discarded,
    // since the listing has no use for them.
    gauge.take_key_events();
    gauge.take_sounds();

    out << "\nbitmap resources\n";
    std::vector<uint32_t> ids = gauge.bitmap_ids();
    if (ids.empty()) out << "  (none in the module)\n";
    for (uint32_t id : ids) {
        std::optional<host::Bitmap> b = gauge.bitmap(id);
        out << (b ? bitmap_line(id, b->dib) : "  " + hex(id) + "  missing") << "\n";
    }
    if (!bitmap_dir.empty()) {
        // Bitmaps the chain names but the module lacks, from --bitmaps.
        std::set<uint32_t> own(ids.begin(), ids.end()), wanted;
        for (const auto& e : elements) {
            // Text elements draw no bitmap, and a negative id names none.
            if (e.kind == host::ElementKind::kString || e.bitmap_id < 0) continue;
            // An icon's pictures have consecutive ids: bitmap 0x10 with an image count of 3 wants
            // 0x10, 0x11 and 0x12. The loop stops at 256, so a huge count in a damaged record
            // cannot fill the set.
            uint32_t count = e.kind == host::ElementKind::kIcon ? e.image_count : 1;
            for (uint32_t k = 0; k < count && k < 256; ++k) wanted.insert(static_cast<uint32_t>(e.bitmap_id) + k);
        }
        out << "bitmaps from " << bitmap_dir << "\n";
        for (uint32_t id : wanted) {
            // Ids the module has itself were printed in the list above.
            if (own.count(id)) continue;
            // A file that cannot be read takes one line with its error, and the remaining ids are
            // still tried.
            try {
                std::optional<std::vector<uint8_t>> dib = bitmaps(id);
                out << (dib ? bitmap_line(id, *dib) : "  " + hex(id) + "  missing") << "\n";
            } catch (const host::HostError& e) {
                out << "  " << hex(id) << "  " << e.what() << "\n";
            }
        }
    }
}

}  // namespace gaugehost
