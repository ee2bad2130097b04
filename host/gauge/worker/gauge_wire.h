// How the gauge host's values cross the worker's socket: each record, view and outbox field
// in one fixed order, written and read by the same field lists.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "host/gauge/gauge_host.h"
#include "host/gauge/worker/channel.h"

namespace host::worker {

void put_records(Message& m, const GaugeRecords& records);
GaugeRecords take_records(Message& m);

void put_views(Message& m, const std::vector<ElementView>& views);
std::vector<ElementView> take_views(Message& m);

// Empties `outbox` into the message.
void put_outbox(Message& m, Outbox& outbox);
Outbox take_outbox(Message& m);

// Variable values set since the last operation, raw bits by token.
using VariableChanges = std::map<uint32_t, uint64_t>;
void put_changes(Message& m, const VariableChanges& changes);
VariableChanges take_changes(Message& m);

}  // namespace host::worker
