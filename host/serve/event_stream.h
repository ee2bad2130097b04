// The page's one streaming connection (Server-Sent Events): first the layout (again when a
// module loaded anew changed it), then the live state at every change, at most once per tick
// (input between ticks waits for the next tick, or for a tick's time when the clock stands
// still), each carrying only the members that changed; the log incrementally, each entry sent
// once; and a gauge's picture (PNG, base64) only when it changed, the moment it is drawn (by the
// tick, ahead of the rest of the tick, or right after a click): only the rectangle that changed
// ("patch", raw RGBA when small) when this stream sent the picture before it, else the whole. The state names each gauge's
// current picture by the frame that drew it, the picture event comes first; /api/frame/N.png
// serves the same picture on request. Every few seconds a ping asks the page to confirm it read
// that far; a stream left unconfirmed is dropped. With nothing to send it sleeps till the ping.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/serve/http_guard.h"
#include "host/serve/panel_session.h"
#include "host/serve/state_json.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace host::serve {

// A page's name for itself: 1 to 64 of [A-Za-z0-9_-].
bool valid_client_id(const std::string& id);

// The pings one stream sent and its page has not answered yet.
class PingLedger {
public:
    using Clock = std::chrono::steady_clock;
    // The number of a new ping sent at `now`.
    uint64_t send(Clock::time_point now);
    // The page read up to ping `n`; false for a ping never sent.
    bool answer(uint64_t n);
    // Whether the oldest unanswered ping was sent longer than `bound` before `now`.
    bool overdue(Clock::time_point now, std::chrono::milliseconds bound) const;

private:
    mutable std::mutex mutex_;
    uint64_t sent_ = 0;
    std::deque<std::pair<uint64_t, Clock::time_point>> waiting_;
};

// What one stream has sent so far, and the events that bring its page up to date.
class StreamFeed {
public:
    StreamFeed(PanelSession& session, std::function<ServerFacts()> facts, std::chrono::milliseconds ping_every,
               PingLedger& pings)
        : session_(session), facts_(std::move(facts)), ping_every_(ping_every), pings_(pings) {}
    // Waits for a change (up to `wait`, and only until its ping is due); returns the events for
    // it, or a comment line that keeps the connection alive when nothing changed.
    std::string next(std::chrono::milliseconds wait);

private:
    // A whole picture, and only the rectangle that changed.
    std::string picture_event(std::size_t gauge, uint64_t frame, const std::vector<uint8_t>& png);
    std::string patch_event(std::size_t gauge, uint64_t frame, const SessionPictures::Patch& patch);
    std::string ready_pictures();
    std::string ping_if_due();

    PanelSession& session_;
    std::function<ServerFacts()> facts_;
    std::chrono::milliseconds ping_every_;
    PingLedger& pings_;
    std::chrono::steady_clock::time_point pinged_at_;
    uint64_t seen_version_ = 0;
    uint64_t sent_tick_ = 0;
    std::chrono::steady_clock::time_point sent_at_;
    uint64_t sent_log_ = 0;
    nlohmann::json sent_live_;             // the live state as the page holds it
    std::vector<uint64_t> sent_pictures_;  // by gauge: the frame of the picture sent
    uint64_t seen_pictures_ = 0;           // pictures handed over as of the last look
    uint64_t sent_layout_ = 0;             // the layout's number as last sent
    bool started_ = false;
};

class EventStreams {
public:
    EventStreams(PanelSession& session, const std::atomic<bool>& stopping, const HttpLimits& limits);
    // GET /api/events?client=ID: a stream until the page goes away or stops confirming what it
    // read; then the page's holds end. Beyond the limit's streams: 503 with Retry-After.
    void serve(const httplib::Request& req, httplib::Response& res);
    // POST /api/events/ack: the page `client` read up to ping `n`; whether a stream of it sent one.
    bool answer(const std::string& client, uint64_t n);
    int open() const { return open_; }
    // This server's identity and how many streams it holds.
    ServerFacts facts() const;

private:
    struct Slot {
        std::string client;
        PingLedger pings;
    };

    PanelSession& session_;
    const std::atomic<bool>& stopping_;
    const HttpLimits& limits_;
    const std::string id_;
    std::atomic<int> open_{0};
    std::atomic<uint64_t> anonymous_{0};
    std::mutex slots_mutex_;
    std::list<std::shared_ptr<Slot>> slots_;
};

}  // namespace host::serve
