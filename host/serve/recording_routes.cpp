#include "host/serve/recording_routes.h"

#include <optional>
#include <string>

namespace host::serve {
namespace {

// `?ticks=N`: the files as they stood after tick N, the same for both downloads.
std::optional<uint64_t> ticks_of(const httplib::Request& req) {
    if (!req.has_param("ticks")) return std::nullopt;
    std::string text = req.get_param_value("ticks");
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoull(text) == 0)
        throw Refusal(Refusal::Reason::bad_input, "ticks must be a tick count from 1 on");
    return std::stoull(text);
}

}  // namespace

void add_recording_routes(httplib::Server& s, PanelSession& session, const RouteGuard& guarded) {
    s.Get("/api/recording/script", guarded([&session](const httplib::Request& req, httplib::Response& res) {
        std::string script = session.recording_script(ticks_of(req));
        res.set_header("Content-Disposition", "attachment; filename=\"session.txt\"");
        res.set_content(script, "text/plain; charset=utf-8");
    }));
    s.Get("/api/recording/expected", guarded([&session](const httplib::Request& req, httplib::Response& res) {
        std::string expected = session.recording_expected(ticks_of(req));
        res.set_header("Content-Disposition", "attachment; filename=\"session.expected\"");
        res.set_content(expected, "text/plain; charset=utf-8");
    }));
}

}  // namespace host::serve
