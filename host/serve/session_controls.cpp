#include "host/serve/session_controls.h"

#include "host/serve/model_snapshot.h"

namespace host::serve {

void SessionControls::set(uint32_t token, double value) {
    std::lock_guard lock(core_.mutex);
    model::SimModel& model = core_.model();
    // A frequency, the code or the ADF is typed in the units a saved model keeps it in (kHz,
    // the code's four digits) and checked as a saved model's value is.
    const model::ModelRow* start = nullptr;
    for (const model::ModelRow* row : model::stored_rows())
        if (row->id == token && row->trigger == model::Trigger::fixed) start = row;
    if (start)
        model.store(*start, value);
    else
        model.set(token, value);
    core_.add_log_locked("page", "token " + std::to_string(token) + " := " + model.describe(token));
    core_.changed_locked();
}

void SessionControls::set_supply(bool on) {
    std::lock_guard lock(core_.mutex);
    core_.model().set_supply(on);
    core_.add_log_locked("page", std::string("supply ") + (on ? "on" : "off"));
    core_.changed_locked();
}

void SessionControls::reset() {
    std::lock_guard lock(core_.mutex);
    core_.model().reset();
    world_.reset_locked();
    core_.add_log_locked("page", "model reset to its start values");
}

std::string SessionControls::save() const {
    std::lock_guard lock(core_.mutex);
    return save_snapshot(core_.model());
}

void SessionControls::restore(std::string_view saved) {
    std::lock_guard lock(core_.mutex);
    restore_snapshot(core_.model(), saved);
    core_.add_log_locked("page", "model restored from a saved file");
}

}  // namespace host::serve
