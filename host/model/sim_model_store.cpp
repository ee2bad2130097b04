// The model's state as plain numbers, one per stored row: what reset, save and restore work on.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "host/model/sim_model.h"

#include "host/base/input_error.h"

namespace host::model {
namespace {

// Values that pass fit an int, so callers may cast them; NaN and infinities already fail at
// isfinite.
bool whole(double v) { return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e9; }

InputError refused(const ModelRow& row, double value, const std::string& why) {
    std::ostringstream s;
    s << row.name << " " << value << " " << why;
    return InputError(s.str());
}

}  // namespace

std::vector<const ModelRow*> stored_rows() {
    std::vector<const ModelRow*> rows;
    for (const ModelRow& row : model_table()) {
        bool kept = row.trigger == Trigger::supply || row.trigger == Trigger::fixed || row.trigger == Trigger::page;
        if (kept && row.id != sim::var::adf_extended) rows.push_back(&row);  // the ADF frequency once
    }
    return rows;
}

// Builds a fresh model on the same world and assigns it over this one, so state falls back to its
// starting value unless it is copied across here first: the tick count and the numbers of the
// clock rows.
void SimModel::reset() {
    SimModel start(world_);
    start.ticks_ = ticks_;
    for (const ModelRow& row : model_table())
        if (row.trigger == Trigger::clock) start.numbers_[row.id] = numbers_[row.id];
    *this = start;
}

double SimModel::stored(const ModelRow& row) const {
    if (row.radio != Radio::none)
        return row.id == active_token(row.radio) ? active_khz(row.radio) : standby_khz(row.radio);
    if (row.id == sim::var::xpdr_code) return squawk_[0] * 1000 + squawk_[1] * 100 + squawk_[2] * 10 + squawk_[3];
    // Both ADF rows read the same tenths: 3505 gives 350.5.
    if (row.id == sim::var::adf_frequency || row.id == sim::var::adf_extended) return adf_tenths_ / 10.0;
    auto it = numbers_.find(row.id);
    return it == numbers_.end() ? 0 : it->second;
}

// In the radio, transponder, ADF and supply branches the checks come before the write, so a
// refused value leaves the model as it was.
void SimModel::store(const ModelRow& row, double value) {
    if (!std::isfinite(value)) throw InputError(std::string(row.name) + " is not a finite number");
    if (row.radio != Radio::none) {
        Band b = band_of(row.radio);
        // whole() must come first: it keeps the cast to int in range. Steps count from 0 kHz, not
        // from lo_khz.
        if (!whole(value) || value < b.lo_khz || value > b.hi_khz || static_cast<int>(value) % b.step_khz != 0) {
            std::ostringstream s;
            s << "kHz is not a channel of " << b.lo_khz << " .. " << b.hi_khz << " in steps of " << b.step_khz;
            throw refused(row, value, s.str());
        }
        RadioState& r = radio(row.radio);
        (row.id == active_token(row.radio) ? r.active_khz : r.standby_khz) = static_cast<int>(value);
        return;
    }
    if (row.id == sim::var::xpdr_code) {
        if (!whole(value) || value < 0 || value > 7777) throw refused(row, value, "is not a code of four digits 0-7");
        int digits[4] = {};
        // Peels digits off from the right: 1200 fills 1, 2, 0, 0. The range check alone lets 1280
        // through; its 8 is caught by the loop below.
        for (int i = 3, code = static_cast<int>(value); i >= 0; --i, code /= 10) digits[i] = code % 10;
        for (int d : digits)
            if (d > 7) throw refused(row, value, "is not a code of four digits 0-7");
        std::copy(digits, digits + 4, squawk_);
        return;
    }
    if (row.id == sim::var::adf_frequency || row.id == sim::var::adf_extended) {
        double tenths = std::round(value * 10);
        // 350.5 becomes 3505 tenths and passes; 350.55 lies about half a tenth from the nearest
        // one and is refused. The 1e-6 absorbs binary rounding of decimal input.
        if (std::fabs(tenths - value * 10) > 1e-6 || tenths < 1000 || tenths > 17999)
            throw refused(row, value, "kHz is not an ADF frequency of 100.0 .. 1799.9 in tenths");
        adf_tenths_ = static_cast<int>(tenths);
        return;
    }
    if (row.trigger == Trigger::supply) {
        if (value != 0 && value != 1) throw refused(row, value, "must be 0 or 1");
        numbers_[row.id] = value;
        return;
    }
    // Returns without an error, so the caller is not told that the value was dropped.
    if (row.trigger == Trigger::page && from_world(row.id)) return;  // the world's answer wins
    if (row.trigger == Trigger::page) return set(row.id, value);
    throw InputError(std::string(row.name) + " is not stored");
}

}  // namespace host::model
