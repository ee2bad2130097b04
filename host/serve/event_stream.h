// The page's one streaming connection (Server-Sent Events): the state at every change, at most
// once per tick (input between ticks waits for the next tick, or for a tick's time when the
// clock stands still), the log incrementally, each entry sent once, and a gauge's picture (PNG,
// base64) only when it changed, the moment it is drawn (by the tick, ahead of the rest of the
// tick, or right after a click). The state names each gauge's current picture by the frame that drew it, the picture
// event comes first; /api/frame/N.png serves the same picture on request.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/serve/panel_session.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace host::serve {

// A page's name for itself: 1 to 64 of [A-Za-z0-9_-].
bool valid_client_id(const std::string& id);

// What one stream has sent so far, and the events that bring its page up to date.
class StreamFeed {
public:
    explicit StreamFeed(PanelSession& session) : session_(session) {}
    // Waits for a change (up to `wait`); returns the events for it, or a comment line that
    // keeps the connection alive when nothing changed.
    std::string next(std::chrono::milliseconds wait);

private:
    std::string picture_event(std::size_t gauge, uint64_t frame, const std::vector<uint8_t>& png);
    std::string ready_pictures();

    PanelSession& session_;
    uint64_t seen_version_ = 0;
    uint64_t sent_tick_ = 0;
    std::chrono::steady_clock::time_point sent_at_;
    uint64_t sent_log_ = 0;
    std::string sent_state_;
    std::vector<uint64_t> sent_pictures_;  // by gauge: the frame of the picture sent
    uint64_t seen_pictures_ = 0;           // pictures handed over as of the last look
    bool started_ = false;
};

class EventStreams {
public:
    // Event streams open at once; each holds a worker thread for as long as its page is open.
    static constexpr int kMaxStreams = 4;

    EventStreams(PanelSession& session, const std::atomic<bool>& stopping) : session_(session), stopping_(stopping) {}
    // GET /api/events?client=ID: a stream until the page goes away; then the page's holds end.
    void serve(const httplib::Request& req, httplib::Response& res);
    int open() const { return open_; }

private:
    PanelSession& session_;
    const std::atomic<bool>& stopping_;
    std::atomic<int> open_{0};
    std::atomic<uint64_t> anonymous_{0};
};

}  // namespace host::serve
