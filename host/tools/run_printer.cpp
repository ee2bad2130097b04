#include "host/tools/run_printer.h"

namespace gaugehost {

std::string RunPrinter::prefix(std::size_t gauge) const {
    const std::string& name = engine_.name(gauge);
    return name.empty() ? "" : name + " ";
}

void RunPrinter::frame_begins(int frame, double tick) {
    if (log_ != nullptr) print_frame_line(*log_, frame, tick);
}

void RunPrinter::draw_begins(std::size_t gauge, double tick) {
    if (log_ != nullptr) print_draw_line(*log_, engine_.name(gauge), tick);
}

void RunPrinter::views(std::size_t gauge, const std::vector<host::ElementView>& views) {
    if (log_ != nullptr) print_views(*log_, *engine_.gauge(gauge).host, views, "  " + prefix(gauge));
}

void RunPrinter::events(std::size_t gauge, const std::vector<host::KeyEvent>& keys,
                        const std::vector<host::SoundRequest>& sounds) {
    if (log_ != nullptr) print_events(*log_, keys, sounds, prefix(gauge));
}

void RunPrinter::pointer(std::size_t gauge, const PointerLine& line, const Step* step) {
    if (log_ != nullptr) print_pointer(*log_, line);
    if (step == nullptr) return;  // a held button's repeat
    bool hold = step->kind == Step::Kind::hold;
    if (!line.gauge.empty() && !line.at)
        warnings_ << "warning: " << describe(*step) << " lies outside " << engine_.name(gauge) << "'s place\n";
    else if (line.area < 0 && (!hold || log_ == nullptr))
        warnings_ << "warning: " << describe(*step) << " reaches no " << (hold ? "repeating " : "") << "mouse area\n";
}

void RunPrinter::released(std::size_t gauge, bool was_held, const Step& step) {
    if (!was_held) warnings_ << "warning: " << describe(step) << ": no button is pressed\n";
    if (log_ != nullptr) print_release(*log_, engine_.name(gauge));
}

// After the write, so that a failed run ends in its one error line.
void RunPrinter::rendered(const std::string& path, const host::render::Image& picture,
                          const std::vector<std::string>& notes) {
    for (const std::string& n : notes) warnings_ << "warning: " << n << "\n";
    if (log_ != nullptr) *log_ << "wrote " << path << " (" << picture.width << "x" << picture.height << ")\n";
}

}  // namespace gaugehost
