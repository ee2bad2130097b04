// A request the live panel does not take, with one line saying why: the serve layer's one
// error. It is unusable input (an InputError) that says which status answers it; any other
// InputError the engine or the model throws for a request is answered as bad input too.
#pragma once

#include <string>

#include "host/base/input_error.h"

namespace host::serve {

class Refusal : public InputError {
public:
    enum class Reason { unknown_gauge, not_found, bad_input, gauge_stopped, conflict };
    Refusal(Reason why, const std::string& what) : InputError(what), reason(why) {}
    Reason reason;
};

}  // namespace host::serve
