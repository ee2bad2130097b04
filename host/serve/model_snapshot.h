// The model's state as a JSON file the page downloads and loads back:
//   {"gaugehost_model": 1, "values": {"supply": 1, "com1_active": 122800, ...}}
// with one number for each stored row, by its name, in the units of the row's start value.
#pragma once

#include <string>
#include <string_view>

#include "host/model/sim_model.h"

namespace host::serve {

using model::ModelRow;
using model::SimModel;
using model::stored_rows;

inline constexpr int kSnapshotVersion = 1;

std::string save_snapshot(const SimModel& model);

// Takes a saved model into `model`, all of it or nothing: every stored row once, no other key,
// each value one the row can hold. Throws InputError, one line, for a document it refuses.
void restore_snapshot(SimModel& model, std::string_view text);

}  // namespace host::serve
