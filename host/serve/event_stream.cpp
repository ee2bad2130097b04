#include "host/serve/event_stream.h"

#include <httplib.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>

#include "host/serve/state_json.h"

namespace host::serve {
namespace {

constexpr std::size_t kFirstLogEntries = 150;  // the backlog a new page sees
// Marks a gauge whose picture this stream has not sent yet.
constexpr uint64_t kNoPicture = UINT64_MAX;

// The blank line ends the event. The data must hold no line break, or the rest would be read as
// another field.
std::string event(const char* name, const std::string& data) {
    return std::string("event: ") + name + "\ndata: " + data + "\n\n";
}

std::string base64(const std::vector<uint8_t>& bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes form a 24-bit group read as four 6-bit digits; missing bytes count as zero
        // and show as '='. The single byte 0x4D gives TQ==.
        uint32_t n = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= bytes[i + 2];
        out += kDigits[n >> 18 & 63];
        out += kDigits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// A new name for every server start, so a page can tell a restarted server from its own.
std::string new_server_id() {
    std::random_device random;
    std::mt19937_64 mix(static_cast<uint64_t>(random()) << 32 ^ random() ^
                        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(mix()));
    return text;
}

}  // namespace

uint64_t PingLedger::send(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    waiting_.emplace_back(++sent_, now);
    return sent_;
}

bool PingLedger::answer(uint64_t n) {
    std::lock_guard lock(mutex_);
    if (n == 0 || n > sent_) return false;
    while (!waiting_.empty() && waiting_.front().first <= n) waiting_.pop_front();
    return true;
}

bool PingLedger::overdue(Clock::time_point now, std::chrono::milliseconds bound) const {
    std::lock_guard lock(mutex_);
    return !waiting_.empty() && now - waiting_.front().second > bound;
}

// The restricted alphabet also means an accepted id needs no escaping wherever it is used.
bool valid_client_id(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

std::string StreamFeed::picture_event(std::size_t gauge, uint64_t frame, const std::vector<uint8_t>& png) {
    // Recording the frame here covers both senders, so a picture sent early is not repeated with
    // the state.
    sent_pictures_[gauge] = frame;
    return event("picture", R"({"gauge":)" + std::to_string(gauge) + R"(,"frame":)" + std::to_string(frame) +
                                R"(,"png":")" + base64(png) + R"("})");
}

std::string StreamFeed::patch_event(std::size_t gauge, uint64_t frame, const SessionPictures::Patch& patch) {
    sent_pictures_[gauge] = frame;
    const render::Rect& r = patch.rect;
    return event("picture", R"({"gauge":)" + std::to_string(gauge) + R"(,"frame":)" + std::to_string(frame) +
                                (patch.raw ? R"(,"rgba":")" : R"(,"png":")") + base64(patch.bytes) +
                                R"(","patch":{"onto":)" + std::to_string(patch.onto) + R"(,"x":)" +
                                std::to_string(r.x) + R"(,"y":)" + std::to_string(r.y) + R"(,"width":)" +
                                std::to_string(r.width) + R"(,"height":)" + std::to_string(r.height) + "}}");
}

// Pictures the tick has drawn and this stream has not sent; taken without the session's lock.
// Only what changed, when this stream sent the picture it changed from.
std::string StreamFeed::ready_pictures() {
    std::vector<SessionPictures::Published> ready = session_.pictures().published(seen_pictures_);
    sent_pictures_.resize(ready.size(), kNoPicture);
    std::string out;
    for (std::size_t i = 0; i < ready.size(); ++i) {
        const SessionPictures::Published& p = ready[i];
        if (!p.shown || (sent_pictures_[i] != kNoPicture && p.frame <= sent_pictures_[i])) continue;
        if (p.patch && p.patch->onto == sent_pictures_[i]) out += patch_event(i, p.frame, *p.patch);
        else out += picture_event(i, p.frame, p.shown->png());
    }
    return out;
}

std::string StreamFeed::next(std::chrono::milliseconds wait) {
    std::string out;
    if (!started_) {
        started_ = true;
        pinged_at_ = std::chrono::steady_clock::now();
        PanelState first = session_.state(0);
        sent_layout_ = first.layout;
        out = "retry: 1000\n\n" + event("layout", layout_json(first, facts_()).dump());
    } else {
        out = ping_if_due();
        if (!out.empty()) return out;
        // Nothing to send wakes the stream only when its ping is due.
        auto until_ping = std::chrono::ceil<std::chrono::milliseconds>(pinged_at_ + ping_every_ -
                                                                       std::chrono::steady_clock::now());
        uint64_t version = session_.news().wait_change(
            seen_version_, std::clamp(until_ping, std::chrono::milliseconds(0), wait));
        if (version == seen_version_) return ": idle\n\n";
        // A picture leaves the moment it is drawn (by a tick, or right after a click); the
        // state waits for the tick (the change stays unseen, so the next call comes back for it).
        out = ready_pictures();
        if (!out.empty()) return out;
        auto due = sent_at_ + std::chrono::nanoseconds(1'000'000'000 / kTicksPerSecond);
        if (std::chrono::steady_clock::now() < due) {
            session_.news().wait_tick(sent_tick_, seen_pictures_, due);
            out = ready_pictures();
            if (!out.empty()) return out;
        }
        seen_version_ = session_.news().version();
    }
    sent_at_ = std::chrono::steady_clock::now();
    std::vector<LogEntry> entries = session_.log_after(sent_log_, kFirstLogEntries);
    if (!entries.empty()) {
        sent_log_ = entries.back().seq;
        out += event("log", log_json(entries));
    }
    PanelState now = session_.state(0);
    if (now.layout != sent_layout_) {
        // A module loaded again laid out anew: the page starts over from the new layout.
        sent_layout_ = now.layout;
        out += event("layout", layout_json(now, facts_()).dump());
        sent_live_ = nlohmann::json();
    }
    sent_tick_ = now.tick;
    // A click's picture was handed over before its state was taken: only its change, as above.
    out += ready_pictures();
    sent_pictures_.resize(now.gauges.size(), kNoPicture);
    for (std::size_t i = 0; i < now.gauges.size(); ++i) {
        if (sent_pictures_[i] != kNoPicture && now.gauges[i].frame <= sent_pictures_[i]) continue;
        SessionPictures::Picture p = session_.pictures().picture(i);
        out += picture_event(i, p.frame, p.png);
    }
    nlohmann::json live = live_json(now, facts_());
    nlohmann::json changed = changed_members(sent_live_, live);
    if (!changed.empty()) {
        changed["tick"] = now.tick;  // every state names its tick
        out += event("state", changed.dump());
        sent_live_ = std::move(live);
    }
    return out.empty() ? ": idle\n\n" : out;
}

std::string StreamFeed::ping_if_due() {
    auto now = std::chrono::steady_clock::now();
    if (now - pinged_at_ < ping_every_) return {};
    pinged_at_ = now;
    return event("ping", R"({"ping":)" + std::to_string(pings_.send(now)) + "}");
}

EventStreams::EventStreams(PanelSession& session, const std::atomic<bool>& stopping, const HttpLimits& limits)
    : session_(session), stopping_(stopping), limits_(limits), id_(new_server_id()) {}

ServerFacts EventStreams::facts() const {
    return {id_, static_cast<std::size_t>(std::max(0, open_.load())), limits_.event_streams};
}

bool EventStreams::answer(const std::string& client, uint64_t n) {
    std::lock_guard lock(slots_mutex_);
    bool any = false;
    for (const auto& slot : slots_)
        if (slot->client == client) any = slot->pings.answer(n) || any;
    return any;
}

void EventStreams::serve(const httplib::Request& req, httplib::Response& res) {
    std::string client = req.get_param_value("client");
    if (client.empty()) client = "anonymous-" + std::to_string(++anonymous_);
    if (!valid_client_id(client)) {
        res.status = 400;
        res.set_content("the client id must be 1 to 64 letters, digits, '-' or '_'\n", "text/plain; charset=utf-8");
        return;
    }
    const int most = static_cast<int>(limits_.event_streams);
    if (++open_ > most) {
        --open_;
        res.status = 503;
        // A browser's EventSource gives up on a 503 for good: the page itself polls and asks again.
        res.set_header("Retry-After", "5");
        res.set_content("all " + std::to_string(most) + " event streams are in use\n", "text/plain; charset=utf-8");
        return;
    }
    auto slot = std::make_shared<Slot>();
    slot->client = client;
    {
        std::lock_guard lock(slots_mutex_);
        slots_.push_back(slot);
    }
    auto feed = std::make_shared<StreamFeed>(session_, [this] { return facts(); }, limits_.stream_ping, slot->pings);
    session_.pictures().watch(true);
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, feed, slot](std::size_t, httplib::DataSink& sink) {
            if (stopping_) return false;
            // A page that stopped confirming what it read gives up its slot, however much of the
            // stream its kernel buffers still take.
            if (slot->pings.overdue(std::chrono::steady_clock::now(), limits_.stream_unread)) return false;
            std::string events = feed->next(limits_.stream_ping);
            return sink.is_writable() && sink.write(events.data(), events.size());
        },
        [this, client, slot](bool) {
            {
                std::lock_guard lock(slots_mutex_);
                slots_.remove(slot);
            }
            // The page closed, reloaded or lost its connection: nothing it holds stays held.
            session_.mouse().release_owner(client);
            session_.pictures().watch(false);
            // The last page gone: what its stream and its requests freed goes back to the system,
            // so the server's size returns near its start (glibc keeps freed pages otherwise).
            if (--open_ == 0) malloc_trim(0);
        });
}

}  // namespace host::serve
