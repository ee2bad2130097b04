// Which requests may reach the panel: other web pages open in the same browser must not drive
// it. The one Host header must name this server and its port (no DNS rebinding), and a state-changing request a
// browser sends must come from the panel's own page (its Origin).
#pragma once

#include <httplib.h>

#include <string>
#include <vector>

#include "host/serve/route.h"

namespace host::serve {

// 127.0.0.0/8, ::1 and "localhost".
bool is_loopback(const std::string& address);

class RequestPolicy {
public:
    // `bind`: the address listened on; `extra_names`: the --allow-host names; `port`: the port
    // served. A loopback or wildcard bind accepts the loopback names; a wildcard bind also
    // accepts the addresses of this machine's interfaces; names beyond those only when given.
    RequestPolicy(std::string bind, std::vector<std::string> extra_names, int port);

    // One of those names or addresses, as a browser writes it, with the served port: nothing
    // more or less (no user info, no list, no other port).
    bool host_allowed(const std::string& host_header) const;
    // A missing Origin is a client that is not a browser page (nothing cross-site about it);
    // a present one must be this server as the Host header names it.
    static bool origin_allowed(const std::string& origin, const std::string& host_header);

    // Before routing: the Host header must name this server (no DNS rebinding); a POST must
    // come from the panel's own page and carry what its route's row says it may (`row`: the
    // route its path names, if any). Status 0 admits the request.
    struct Verdict {
        int status = 0;
        std::string reason;
    };
    Verdict admit(const httplib::Request& req, const Route* row) const;

private:
    std::string bind_;
    bool wildcard_;
    std::vector<std::string> names_;  // lowercase
    std::string port_;
};

}  // namespace host::serve
