// The simulator's ids by name (frame/sim_ids.h), and whether the host knows an id at all: in
// those names or in the model's table. The audit names what a module used by them.
#pragma once

#include <cstdint>
#include <span>

namespace host::model {

struct NamedId {
    uint32_t id;
    const char* name;
};

// Every id of frame/sim_ids.h with its name, in the header's order.
std::span<const NamedId> variable_names();
std::span<const NamedId> key_event_names();

// "com1_standby", or nullptr for a token without a name.
const char* variable_name(uint32_t token);
const char* key_event_name(uint32_t id);

bool known_variable(uint32_t token);
bool known_key_event(uint32_t id);

}  // namespace host::model
