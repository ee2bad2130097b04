// The one reader of a POST's JSON body: an object whose fields each route reads with the same
// checks and the same words. Every check throws Refusal (bad input) with one line.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

namespace host::serve {

// Who sent an input, and its place in that page's sequence; without both, the input applies
// as it comes (a client that is not the page).
struct Sender {
    std::string client;
    uint64_t seq = 0;
};

class JsonBody {
public:
    explicit JsonBody(const httplib::Request& req);

    // Refuses any field but these and the page's "client" and "seq".
    void only(std::initializer_list<const char*> fields) const;
    bool has(const char* name) const;
    const nlohmann::json& field(const char* name) const;
    int64_t integer(const char* name) const;  // a number with no fraction counts
    double number(const char* name) const;
    bool boolean(const char* name) const;
    // "client" (1 to 64 letters, digits, '-' or '_') and "seq" (from 1), each if given.
    Sender sender() const;

private:
    nlohmann::json body_;
};

}  // namespace host::serve
