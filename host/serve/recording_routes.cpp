#include "host/serve/recording_routes.h"

namespace host::serve {

void add_recording_routes(httplib::Server& s, PanelSession& session, const RouteGuard& guarded) {
    s.Get("/api/recording/script", guarded([&session](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Disposition", "attachment; filename=\"session.txt\"");
        res.set_content(session.recording_script(), "text/plain; charset=utf-8");
    }));
    s.Get("/api/recording/expected", guarded([&session](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Disposition", "attachment; filename=\"session.expected\"");
        res.set_content(session.recording_expected(), "text/plain; charset=utf-8");
    }));
}

}  // namespace host::serve
