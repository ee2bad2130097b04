/*
 * Parses a POST body once into a JSON object and hands its fields out by type, turning each failed
 * check into a bad-input Refusal. The constructor settles that the body is an object, and the
 * typed readers build on that through field(), which refuses a missing name. Unknown fields pass
 * until a route calls only().
 */
#include "host/serve/request_body.h"

#include <cmath>

#include "host/serve/event_stream.h"
#include "host/serve/refusal.h"

namespace host::serve {
namespace {

Refusal bad_input(const std::string& why) { return Refusal(Refusal::Reason::bad_input, why); }

}  // namespace

JsonBody::JsonBody(const httplib::Request& req) : body_(nlohmann::json::parse(req.body, nullptr, false)) {
    // The parser runs with exceptions off, so malformed text shows up as a discarded value.
    if (body_.is_discarded()) throw bad_input("malformed JSON body");
    if (!body_.is_object()) throw bad_input("the body must be a JSON object");
}

void JsonBody::only(std::initializer_list<const char*> fields) const {
    for (const auto& [key, value] : body_.items()) {
        bool known = key == "client" || key == "seq";
        for (const char* f : fields) known = known || key == f;
        if (!known) throw bad_input("unknown field \"" + key.substr(0, 40) + "\"");
    }
}

bool JsonBody::has(const char* name) const { return body_.contains(name); }

// The reference points into body_, so it must not outlive this JsonBody.
const nlohmann::json& JsonBody::field(const char* name) const {
    auto it = body_.find(name);
    if (it == body_.end()) throw bad_input(std::string("missing field \"") + name + "\"");
    return *it;
}

int64_t JsonBody::integer(const char* name) const {
    const nlohmann::json& v = field(name);
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) {
        double d = v.get<double>();
        // 3.0 passes as 3, 3.5 is refused; below 1e15 the cast cannot overflow.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return static_cast<int64_t>(d);
    }
    throw bad_input(std::string("field \"") + name + "\" must be an integer");
}

double JsonBody::number(const char* name) const {
    const nlohmann::json& v = field(name);
    if (!v.is_number()) throw bad_input(std::string("field \"") + name + "\" must be a number");
    return v.get<double>();
}

bool JsonBody::boolean(const char* name) const {
    const nlohmann::json& v = field(name);
    if (!v.is_boolean()) throw bad_input(std::string("field \"") + name + "\" must be true or false");
    return v.get<bool>();
}

Sender JsonBody::sender() const {
    Sender from;
    if (auto it = body_.find("client"); it != body_.end()) {
        // The type test comes first because get<std::string>() throws the JSON library's own error
        // on a non-string.
        if (!it->is_string() || !valid_client_id(it->get<std::string>()))
            throw bad_input("field \"client\" must be 1 to 64 letters, digits, '-' or '_'");
        from.client = it->get<std::string>();
    }
    if (body_.contains("seq")) {
        int64_t seq = integer("seq");
        // Sender's seq stays 0 when none was given, so a sent 0 is refused.
        if (seq < 1) throw bad_input("field \"seq\" must be positive");
        from.seq = static_cast<uint64_t>(seq);
    }
    return from;
}

}  // namespace host::serve
