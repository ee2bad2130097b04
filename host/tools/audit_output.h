// `run --audit` and `--audit-json FILE`: the engine's audit (host/engine/audit.h) told as it
// goes, a table for people on the output and JSON for tools in a file, so that a run of any
// length holds no more than its summary.
#pragma once

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "host/engine/audit.h"

namespace gaugehost {

class AuditOutput {
public:
    // `text` null: no table; `json_path` empty: no JSON. Throws HostError for a file it cannot write.
    AuditOutput(host::engine::PanelEngine& engine, std::ostream* text, const std::string& json_path,
                std::ostream& progress);
    // The last frames, the run-wide flags and the summary; the file is closed and checked.
    void finish();

private:
    void frame(const host::engine::AuditFrame& frame);

    std::ostream* text_;
    std::string json_path_;
    std::ofstream json_;
    bool json_first_ = true;
    std::ostream& progress_;
    std::chrono::steady_clock::time_point started_, told_;
    std::unique_ptr<host::engine::Audit> audit_;
    std::optional<host::engine::AuditTable> table_;
    std::optional<host::engine::AuditRepeats> json_repeats_;
};

}  // namespace gaugehost
