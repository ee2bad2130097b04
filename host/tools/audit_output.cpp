/*
 * Passes each audited frame of a panel run to a text table, a JSON file or both while the run is
 * still going. The constructor opens the outputs and hooks frame() into the audit; finish() has to
 * come last, because it writes the summary and closes the JSON object.
 */
#include "host/tools/audit_output.h"

#include "host/base/printable.h"
#include "host/module/module_runtime.h"

namespace gaugehost {

AuditOutput::AuditOutput(host::engine::PanelEngine& engine, std::ostream* text, const std::string& json_path,
                         std::ostream& progress)
    : text_(text), json_path_(json_path), progress_(progress), started_(std::chrono::steady_clock::now()),
      told_(started_) {
    if (!json_path_.empty()) {
        json_.open(json_path_, std::ios::binary | std::ios::trunc);
        if (!json_) throw host::HostError(host::printable(json_path_) + ": cannot write the audit JSON");
        json_ << "{\"frames\": [";
        json_repeats_.emplace([this](const host::engine::AuditFrame& f, int through) {
            // The separator goes before a record, not after it, so the array has no trailing comma
            // however many records follow.
            json_ << (json_first_ ? "\n" : ",\n") << host::engine::audit_frame_json(*audit_, f, through);
            json_first_ = false;
        });
    }
    audit_ = std::make_unique<host::engine::Audit>(engine, [this](const host::engine::AuditFrame& f) { frame(f); });
    if (text_) table_.emplace(*audit_, *text_);
}

void AuditOutput::frame(const host::engine::AuditFrame& f) {
    if (table_) table_->add(f);
    if (json_repeats_) json_repeats_->add(f);
    // A long script says how far it got, once a second after the first.
    auto now = std::chrono::steady_clock::now();
    if (now - told_ >= std::chrono::seconds(1)) {
        told_ = now;
        progress_ << "run --audit: frame " << f.frame << " audited\n" << std::flush;
    }
}

void AuditOutput::finish() {
    const host::engine::AuditSummary& summary = audit_->finish();
    if (table_) table_->finish(summary);
    if (json_repeats_) {
        // flush() can still call the lambda that writes records, so it must run before the array's
        // closing bracket.
        json_repeats_->flush();
        json_ << "\n],\n\"summary\": " << host::engine::audit_summary_json(*audit_, summary) << "}\n";
        // Closing writes out what is still buffered, so the check after it also catches a disk
        // that filled up late.
        json_.close();
        if (!json_) throw host::HostError(host::printable(json_path_) + ": cannot write the audit JSON");
    }
}

}  // namespace gaugehost
