#include "host/serve/session_core.h"

namespace host::serve {
namespace {

constexpr std::size_t kLogKeep = 400;  // entries kept

}  // namespace

SessionCore::SessionCore(std::vector<LoadedGauge> gauges, std::shared_ptr<world::Flight> flight)
    : engine(std::move(gauges), [&flight] {
          engine::EngineOptions options{.model = true, .isolate_failures = true, .size_every_gauge = true,
                                           .journal = true};
          options.flight = std::move(flight);
          return options;
      }()) {
    label_gauges();
}

// Two copies of one gauge are told apart by number: "Brevanolis #1", "Brevanolis #2"; a
// panel.cfg's gauges by their line: "gauge01 TESMORA".
void SessionCore::label_gauges() {
    labels.clear();
    for (std::size_t i = 0; i < engine.size(); ++i) {
        const LoadedGauge& g = engine.gauge(i);
        if (!g.line.empty()) {
            labels.push_back(g.line + " " + g.host->gauge_name());
            continue;
        }
        std::size_t copies = 0, nth = 0;
        for (std::size_t j = 0; j < engine.size(); ++j) {
            if (engine.gauge(j).host->gauge_name() != g.host->gauge_name()) continue;
            ++copies;
            if (j == i) nth = copies;
        }
        labels.push_back(g.host->gauge_name() + (copies > 1 ? " #" + std::to_string(nth) : std::string()));
    }
}

void SessionCore::add_log_locked(std::string kind, std::string text) {
    log.push_back(LogEntry{++log_seq, model().ticks(), std::move(kind), std::move(text)});
    while (log.size() > kLogKeep) log.pop_front();
    changed_locked();  // whatever is logged, the pages hear of
}

}  // namespace host::serve
