#include "host/serve/request_policy.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>

#include "host/base/ascii_case.h"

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

}  // namespace

bool is_loopback(const std::string& address) {
    if (address == "localhost" || address == "::1") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return false;
}

std::string host_of(const std::string& authority) {
    if (authority.starts_with("[")) {
        std::size_t close = authority.find(']');
        return close == std::string::npos ? std::string() : ascii_lower(authority.substr(1, close - 1));
    }
    return ascii_lower(authority.substr(0, authority.find(':')));
}

RequestPolicy::RequestPolicy(std::string bind, std::vector<std::string> extra_names)
    : bind_(canonical_address(bind).empty() ? ascii_lower(bind) : canonical_address(bind)),
      wildcard_(bind_ == "0.0.0.0" || bind_ == "::") {
    for (std::string& n : extra_names) names_.push_back(ascii_lower(n));
}

bool RequestPolicy::host_allowed(const std::string& host_header) const {
    std::string host = host_of(host_header);
    if (host.empty()) return false;
    if (std::find(names_.begin(), names_.end(), host) != names_.end()) return true;
    if (is_loopback(host)) return wildcard_ || is_loopback(bind_);
    std::string address = canonical_address(host);
    if (!address.empty() && address == bind_) return true;
    return wildcard_ && is_local_interface_address(host);
}

RequestPolicy::Verdict RequestPolicy::admit(const httplib::Request& req, const Route* row) const {
    const std::string host = req.get_header_value("Host");
    if (!host_allowed(host)) return {403, "unexpected Host header \"" + host + "\""};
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
