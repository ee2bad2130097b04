// The session's recording, downloaded as the two files of a regression test:
//   GET /api/recording/script    session.txt, a `gaugehost run` script
//   GET /api/recording/expected  session.expected, what replaying it prints
// each with `?ticks=N` as they stood after tick N (the page downloads both at one tick), and
// written in pieces from what the recorder keeps, so no download holds a copy of its file.
// Read-only: they change nothing, and answer under the same Host policy as every GET.

#include <algorithm>
#include <optional>
#include <string>

#include "host/serve/panel_session.h"
#include "host/serve/route.h"

namespace host::serve {
namespace {

using File = SessionRecording::File;

// A download leaves in pieces of this size, each copied out of the recorder under the session's
// lock and written before the next is made: one write of the HTTP guard, whatever the file's size.
constexpr std::size_t kPieceBytes = 64 * 1024;

// `?ticks=N`: the files as they stood after tick N, the same for both downloads.
std::optional<uint64_t> ticks_of(const httplib::Request& req) {
    if (!req.has_param("ticks")) return std::nullopt;
    std::string text = req.get_param_value("ticks");
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoull(text) == 0)
        throw Refusal(Refusal::Reason::bad_input, "ticks must be a tick count from 1 on");
    return std::stoull(text);
}

// Whether each asked range lies within the file. httplib answers a range beyond a streamed
// file with a length that wraps around; such a request is refused, as for a whole body.
bool ranges_fit(const httplib::Ranges& ranges, std::size_t size) {
    for (auto [first, last] : ranges) {
        if (first < 0 && last < 0) continue;
        if (first < 0 ? last <= 0 || static_cast<std::size_t>(last) > size
                      : static_cast<std::size_t>(first) >= size ||
                            (last >= 0 && (last < first || static_cast<std::size_t>(last) >= size)))
            return false;
    }
    return true;
}

// The file as it stood at the cut taken now, written piece by piece: the session ticks on
// between pieces, and a client that stops reading holds one piece, not the file.
void send_file(SessionRecording& recording, File file, const char* name, const httplib::Request& req,
               httplib::Response& res) {
    SessionRecording::Cut cut = recording.cut(ticks_of(req));
    res.set_header("Content-Disposition", std::string("attachment; filename=\"") + name + "\"");
    const char* type = "text/plain; charset=utf-8";
    if (!ranges_fit(req.ranges, cut.size(file))) {
        // Answered here, with the size as a 416 states it. httplib would apply the range to this
        // answer's own line too and name that in a Content-Range; its Request is not const.
        const_cast<httplib::Request&>(req).ranges.clear();
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(cut.size(file)));
        res.set_content("range outside the file of " + std::to_string(cut.size(file)) + " bytes\n", type);
        return;
    }
    if (cut.size(file) == 0) {
        res.set_content("", type);
        return;
    }
    res.set_content_provider(cut.size(file), type,
                             [&recording, file, cut](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 // Runs after the route's guard: nothing may escape.
                                 try {
                                     std::string piece = recording.piece(file, cut, offset,
                                                                                 std::min(length, kPieceBytes));
                                     return !piece.empty() && sink.write(piece.data(), piece.size());
                                 } catch (...) {
                                     return false;
                                 }
                             });
}

void get_script(PanelParts& panel, const httplib::Request& req, httplib::Response& res) {
    send_file(panel.session.recording(), File::script, "session.txt", req, res);
}

void get_expected(PanelParts& panel, const httplib::Request& req, httplib::Response& res) {
    send_file(panel.session.recording(), File::expected, "session.expected", req, res);
}

constexpr Route kRecordingRoutes[] = {
    {Route::Method::get, "/api/recording/script", get_script},
    {Route::Method::get, "/api/recording/expected", get_expected},
};

}  // namespace

std::span<const Route> recording_routes() { return kRecordingRoutes; }

}  // namespace host::serve
