#include "host/serve/request_policy.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <optional>

#include "host/base/ascii_case.h"
#include "host/base/printable.h"

namespace host::serve {
namespace {

// The numeric form of an address literal, so "::0001" and "::1" compare equal; "" if not one.
std::string canonical_address(const std::string& text) {
    char out[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return inet_ntop(AF_INET, &v4, out, sizeof out);
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return inet_ntop(AF_INET6, &v6, out, sizeof out);
    return {};
}

// The interfaces are listed anew on each call, so an address gained while serving counts at once.
// Both sides are inet_ntop output, hence the string comparison. A failed listing counts as no
// match.
bool is_local_interface_address(const std::string& address) {
    std::string wanted = canonical_address(address);
    if (wanted.empty()) return false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* i = list; i != nullptr && !found; i = i->ifa_next) {
        if (i->ifa_addr == nullptr) continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (i->ifa_addr->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
        else if (i->ifa_addr->sa_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr, text, sizeof text);
        found = wanted == text;
    }
    freeifaddrs(list);
    return found;
}

// The media type of a Content-Type, its parameters left out, in lower case: a type that only
// begins like another ("application/jsonx") is not that one.
std::string media_type(const std::string& content_type) {
    std::string type = content_type.substr(0, content_type.find(';'));
    std::size_t first = type.find_first_not_of(" \t"), last = type.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : ascii_lower(type.substr(first, last - first + 1));
}

// A Host header as a browser writes it: a name or an IPv4 address, or an IPv6 address in
// brackets, then the port after a colon unless it is 80. Nothing else: no user info, no list,
// no second colon, no space.
struct Authority {
    std::string host;  // without the brackets
    bool bracketed = false;
    std::string port;  // empty: none given
};

std::optional<Authority> parse_authority(const std::string& text) {
    Authority a;
    std::size_t after = 0;
    if (text.starts_with("[")) {
        std::size_t close = text.find(']');
        if (close == std::string::npos) return std::nullopt;
        a.host = text.substr(1, close - 1);
        a.bracketed = true;
        after = close + 1;
    } else {
        after = std::min(text.find(':'), text.size());
        a.host = text.substr(0, after);
        bool name_chars = std::all_of(a.host.begin(), a.host.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        });
        if (!name_chars) return std::nullopt;
    }
    if (a.host.empty()) return std::nullopt;
    if (after == text.size()) return a;
    if (text[after] != ':') return std::nullopt;
    a.port = text.substr(after + 1);
    if (a.port.empty() || a.port.size() > 5 ||
        !std::all_of(a.port.begin(), a.port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return a;
}

}  // namespace

bool is_loopback(const std::string& address) {
    if (address == "localhost" || address == "::1") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return false;
}

RequestPolicy::RequestPolicy(std::string bind, std::vector<std::string> extra_names, int port)
    : bind_(canonical_address(bind).empty() ? ascii_lower(bind) : canonical_address(bind)),
      wildcard_(bind_ == "0.0.0.0" || bind_ == "::"),
      port_(std::to_string(port)) {
    for (std::string& n : extra_names) names_.push_back(ascii_lower(n));
}

bool RequestPolicy::host_allowed(const std::string& host_header) const {
    std::optional<Authority> a = parse_authority(host_header);
    if (!a) return false;
    // The port as the browser writes it: the served one, left out only when it is 80.
    if (a->port != port_ && !(a->port.empty() && port_ == "80")) return false;
    std::string address = canonical_address(a->host);
    // Addresses in the one form a browser writes them: IPv6 only in brackets, no leading
    // zeros, lower case.
    if (a->bracketed != (address.find(':') != std::string::npos)) return false;
    if (!address.empty() && address != a->host) return false;
    if (address.empty()) {
        if (a->host == "localhost") return wildcard_ || is_loopback(bind_);
        return std::find(names_.begin(), names_.end(), ascii_lower(a->host)) != names_.end();
    }
    if (is_loopback(address)) return wildcard_ || is_loopback(bind_);
    if (address == bind_) return true;
    return wildcard_ && is_local_interface_address(address);
}

RequestPolicy::Verdict RequestPolicy::admit(const httplib::Request& req, const Route* row) const {
    if (req.get_header_value_count("Host") > 1) return {400, "more than one Host header"};
    const std::string host = req.get_header_value("Host");
    if (!host_allowed(host)) return {403, "unexpected Host header \"" + printable(host) + "\""};
    if (req.method != "POST") return {};
    const std::string origin = req.get_header_value("Origin");
    if (!origin_allowed(origin, host)) return {403, "request from another origin \"" + origin + "\""};
    const std::string type = media_type(req.get_header_value("Content-Type"));
    // A beacon must carry the page's Origin: text without one could be any site's form.
    bool beacon = row && row->body == Route::Body::json_or_beacon && !origin.empty() && type == "text/plain";
    if (type != "application/json" && !beacon) return {415, "POST bodies must be application/json"};
    return {};
}

bool RequestPolicy::origin_allowed(const std::string& origin, const std::string& host_header) {
    if (origin.empty()) return true;
    return ascii_lower(origin) == "http://" + ascii_lower(host_header);
}

}  // namespace host::serve
