// The page's controls over the model: a value set, the supply switched, the model reset, saved
// as a JSON document (model_snapshot.h) and taken back. Locked as session_core.h says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/serve/session_core.h"
#include "host/serve/session_world.h"

namespace host::serve {

class SessionControls {
public:
    SessionControls(SessionCore& core, SessionWorld& world) : core_(core), world_(world) {}

    // A page control, or a start value (frequency in kHz, code, ADF kHz). Throws InputError,
    // one line, for a token or value the model refuses.
    void set(uint32_t token, double value);
    void set_supply(bool on);
    // The model back to its start values, and a world's aircraft to its start; the clock runs on.
    void reset();
    std::string save() const;
    // All of it or nothing; throws InputError, one line, for a document it refuses.
    void restore(std::string_view saved);

private:
    SessionCore& core_;
    SessionWorld& world_;
};

}  // namespace host::serve
