/*
 * Turns the engine's callbacks for each step into log lines for a sink and warnings for a stream.
 * With no sink the callbacks still write their warnings and print nothing else. Element lines go
 * through a cache per gauge in said_, filled and read by views alone, while events and releases
 * are printed to a string first and handed on as lines.
 */
#include "host/tools/run_printer.h"

#include <algorithm>
#include <sstream>

namespace gaugehost {

std::string RunPrinter::prefix(std::size_t gauge) const {
    const std::string& name = engine_.name(gauge);
    return name.empty() ? "" : name + " ";
}

void RunPrinter::frame_begins(int frame, double tick) {
    if (log_ != nullptr) log_->line(frame_log_line(frame, tick));
}

void RunPrinter::draw_begins(std::size_t gauge, double tick) {
    if (log_ != nullptr) log_->line(draw_log_line(gauge, engine_.name(gauge), tick));
}

// Most elements say what they said the frame before: their lines are kept, and made again only
// for the views that changed.
void RunPrinter::views(std::size_t gauge, const std::vector<host::ElementView>& views) {
    if (log_ == nullptr) return;
    if (said_.size() <= gauge) said_.resize(gauge + 1);
    Said& said = said_[gauge];
    const host::GaugeHost& host = *engine_.gauge(gauge).host;
    // The cache belongs to one host: when the gauge has another, views, lines and known flags all
    // start empty.
    if (said.host != &host) said = Said{.host = &host};
    const std::size_t count = std::min(views.size(), host.elements().size());
    said.views.resize(count);
    said.lines.resize(count);
    // Elements that are new to the cache come in as not known, so their lines are made at first
    // sight.
    said.known.resize(count, false);
    const std::string head = "  " + prefix(gauge);
    for (std::size_t i = 0; i < count; ++i) {
        if (!said.known[i] || !prints_alike(said.views[i], views[i])) {
            std::optional<ViewLine> view = view_line(host, i, views[i], engine_.name(gauge), head);
            // An element with nothing to print is remembered as an empty line, which is why known
            // is kept apart from lines.
            said.lines[i] = view ? std::optional<LogLine>(element_log_line(gauge, *view)) : std::nullopt;
            said.views[i] = views[i];
            said.known[i] = true;
        }
        if (said.lines[i]) log_->line(*said.lines[i]);
    }
}

void RunPrinter::events(std::size_t gauge, const std::vector<host::KeyEvent>& keys,
                        const std::vector<host::SoundRequest>& sounds) {
    if (log_ == nullptr) return;
    std::ostringstream text;
    print_events(text, keys, sounds, prefix(gauge));
    // The sink takes one line at a time, without its line end, so the text is split here.
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);) log_->line(other_log_line(line));
}

void RunPrinter::pointer(std::size_t gauge, const PointerLine& line, const Step* step) {
    if (log_ != nullptr) log_->line(pointer_log_line(line));
    if (step == nullptr) return;  // a held button's repeat
    bool hold = step->kind == Step::Kind::hold;
    // A step gets one warning at most. A hold that reaches nothing warns only when there is no
    // log; a click or press warns either way.
    if (!line.gauge.empty() && !line.at)
        warnings_ << describe_warning(*step) << " lies outside " << engine_.name(gauge) << "'s place\n";
    else if (line.area < 0 && (!hold || log_ == nullptr))
        warnings_ << describe_warning(*step) << " reaches no " << (hold ? "repeating " : "") << "mouse area\n";
}

void RunPrinter::released(std::size_t gauge, bool was_held, const Step& step) {
    if (!was_held) warnings_ << describe_warning(step) << ": no button is pressed\n";
    if (log_ == nullptr) return;
    std::ostringstream text;
    print_release(text, engine_.name(gauge));
    std::string line = text.str();
    // Drops the last character print_release wrote, as the sink takes lines without their end.
    line.pop_back();
    log_->line(other_log_line(line));
}

// After the write, so that a failed run ends in its one error line.
void RunPrinter::rendered(const std::string& path, const host::render::Image& picture,
                          const std::vector<std::string>& notes) {
    for (const std::string& n : notes) warnings_ << "warning: " << n << "\n";
    if (log_ != nullptr)
        log_->line(other_log_line("wrote " + path + " (" + std::to_string(picture.width) + "x" +
                                  std::to_string(picture.height) + ")"));
}

}  // namespace gaugehost
