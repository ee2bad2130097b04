// The event stream and the input that rides beside it: state and log pushed, pictures only
// when they change, holds that end with their page, and out-of-order posts.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <nlohmann/json.hpp>

#include "tests/serve/page_pictures.h"
#include "tests/serve/raw_http.h"
#include "tests/serve/running_server.h"

namespace host::serve {
namespace {

using namespace serve_tests;
using namespace std::chrono_literals;
using nlohmann::json;

// Events parsed from a raw stream: (name, data) in order.
std::vector<std::pair<std::string, json>> events_in(const std::string& raw) {
    std::vector<std::pair<std::string, json>> out;
    std::size_t at = 0;
    while ((at = raw.find("event: ", at)) != std::string::npos) {
        std::size_t eol = raw.find('\n', at);
        std::size_t data = raw.find("data: ", eol);
        std::size_t end = raw.find('\n', data);
        if (eol == std::string::npos || data == std::string::npos || end == std::string::npos) break;
        out.emplace_back(raw.substr(at + 7, eol - at - 7), json::parse(raw.substr(data + 6, end - data - 6), nullptr, false));
        at = end;
    }
    return out;
}

// A state event applied to what the page holds: members replace, objects merge.
void apply(json& held, const json& changed) {
    for (auto it = changed.begin(); it != changed.end(); ++it) {
        if (it->is_object() && held.contains(it.key()) && held[it.key()].is_object()) apply(held[it.key()], *it);
        else held[it.key()] = *it;
    }
}

// Reads `stream` until a state event of `tick` has come; whether one came.
bool read_state_of_tick(RawClient& stream, uint64_t tick) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    do {
        for (const auto& [name, data] : events_in(stream.read_some(64 * 1024, 100ms)))
            if (name == "state" && data["tick"] == tick) return true;
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

class EventStreamTest : public ::testing::Test {
protected:
    EventStreamTest() { client.set_read_timeout(kPatience); }

    RunningServer live;
    httplib::Client client{"127.0.0.1", live.port};

    std::unique_ptr<RawClient> open_stream(const std::string& id) {
        auto s = std::make_unique<RawClient>(live.port);
        s->send("GET /api/events?client=" + id + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(live.port) +
                "\r\nAccept: text/event-stream\r\n\r\n");
        return s;
    }
    json post(const std::string& path, const json& body) {
        auto r = client.Post(path.c_str(), body.dump(), "application/json");
        EXPECT_TRUE(r);
        if (!r) return {};
        EXPECT_EQ(r->status, 200) << r->body;
        return json::parse(r->body, nullptr, false);
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) live.server->tick();
    }
    // One tick, and its state on the stream before the next: none merge.
    void tick_seen_on(RawClient& stream) {
        ticks(1);
        const uint64_t tick = live.server->session().state(0).tick;
        EXPECT_TRUE(read_state_of_tick(stream, tick)) << "the stream never sent the state of tick " << tick;
    }
};

TEST_F(EventStreamTest, StatePerChangeLogOncePicturesOnlyWhenChanged) {
    auto stream = open_stream("page-1");
    std::string raw = stream->read_until("event: state", kPatience);
    ASSERT_NE(raw.find("Content-Type: text/event-stream"), std::string::npos) << raw;
    post("/api/mouse", {{"gauge", 1}, {"x", 80}, {"y", 115}, {"action", "down"}});  // VFR: key event, log
    post("/api/mouse", {{"gauge", 1}, {"x", 80}, {"y", 115}, {"action", "up"}});
    for (int i = 0; i < 6; ++i) tick_seen_on(*stream);
    post("/api/mouse", {{"gauge", 0}, {"x", 370}, {"y", 340}, {"action", "down"}});  // ON lights the screen
    post("/api/mouse", {{"gauge", 0}, {"x", 370}, {"y", 340}, {"action", "up"}});
    for (int i = 0; i < 4; ++i) tick_seen_on(*stream);
    raw = stream->read_some(64 * 1024, 0ms);
    std::vector<uint64_t> ticks_seen, radio_pictures, log_seqs;
    json held;  // the live state as the page builds it from the changes
    std::vector<std::string> names;
    for (const auto& [name, data] : events_in(raw)) {
        names.push_back(name);
        if (name == "state") {
            ASSERT_FALSE(data.contains("log")) << "the log travels on its own";
            apply(held, data);
            ticks_seen.push_back(data["tick"]);
            radio_pictures.push_back(held["gauges"]["0"]["frame"]);
        } else if (name == "log") {
            for (const json& e : data) log_seqs.push_back(e["seq"]);
        }
    }
    // a state per change, in order: each tick here waited for its own
    std::set<uint64_t> every_tick;
    for (uint64_t tick = 0; tick <= 10; ++tick) every_tick.insert(tick);
    EXPECT_EQ(std::set<uint64_t>(ticks_seen.begin(), ticks_seen.end()), every_tick);
    EXPECT_EQ(ticks_seen.back(), 10u);
    EXPECT_TRUE(std::is_sorted(ticks_seen.begin(), ticks_seen.end()));
    for (std::size_t i = 1; i < log_seqs.size(); ++i) EXPECT_GT(log_seqs[i], log_seqs[i - 1]) << "sent once, in order";
    EXPECT_EQ(log_seqs.size(), live.server->log().size()) << "every entry, each once";
    // the radio's picture stays at its first frame until ON changes it
    std::set<uint64_t> distinct(radio_pictures.begin(), radio_pictures.end());
    EXPECT_EQ(distinct.size(), 2u) << raw;
    EXPECT_GT(live.server->session().state(0).gauges[0].frames, *distinct.rbegin()) << "frames without a new picture";
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "layout") << "the layout comes first";
    EXPECT_EQ(std::count(names.begin(), names.end(), "layout"), 1) << "and once";
    // What the page built from the changes is the whole live state of the last tick.
    EXPECT_EQ(held, live_json(live.server->session().state(0), live.server->facts()));
}

TEST_F(EventStreamTest, TheLayoutOnceThenOnlyWhatChanged) {
    auto stream = open_stream("deltas");
    tick_seen_on(*stream);
    std::string raw = stream->read_some(64 * 1024, 0ms);
    auto events = events_in(raw);
    auto layout = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.first == "layout"; });
    ASSERT_NE(layout, events.end()) << raw;
    const json& l = layout->second;
    EXPECT_EQ(l, layout_json(live.server->session().state(0), live.server->facts()));
    EXPECT_EQ(l["gauges"][0]["areas"].size(), 26u);
    EXPECT_EQ(l["vars"].size(), live_json(live.server->session().state(0), live.server->facts())["vars"].size());
    auto r = client.Get("/api/layout");
    ASSERT_TRUE(r);
    EXPECT_EQ(json::parse(r->body), l) << "the same layout on request";
    // Each tick now changes the clock and the frame counts; a value set between two ticks
    // rides on the next state alone (the next tick's, or, when no tick comes within a tick's
    // time as on a busy machine, a state of the same tick that carries only the value).
    tick_seen_on(*stream);
    post("/api/set", {{"token", 81}, {"value", 123}});
    tick_seen_on(*stream);
    tick_seen_on(*stream);
    std::vector<json> states;
    for (const auto& [name, data] : events_in(stream->read_some(64 * 1024, 0ms)))
        if (name == "state") states.push_back(data);
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states.front()["vars"].size(), l["vars"].size()) << "the first state has every value";
    json previous_tick = states.front()["tick"];
    states.erase(states.begin());
    int heading_sent = 0;
    for (const json& s : states) {
        for (const char* still : {"ticks_per_second", "session"}) EXPECT_FALSE(s.contains(still)) << s.dump();
        ASSERT_TRUE(s.contains("vars")) << s.dump();
        if (s["tick"] != previous_tick) {
            ASSERT_TRUE(s["vars"].contains("1")) << "token 1 counts the ticks: " << s.dump();
            EXPECT_EQ(s["vars"]["1"]["value"], s["tick"]);
        } else {
            EXPECT_FALSE(s["vars"].contains("1")) << "the same tick, the same count: " << s.dump();
            EXPECT_TRUE(s["vars"].contains("81")) << "a state between ticks carries what was set: " << s.dump();
        }
        previous_tick = s["tick"];
        if (s["vars"].contains("81")) {
            ++heading_sent;
            EXPECT_EQ(s["vars"]["81"]["value"], 123);
        }
        if (!s.contains("gauges")) continue;
        for (auto& [index, g] : s["gauges"].items()) EXPECT_FALSE(g.contains("areas")) << "areas are layout";
        EXPECT_FALSE(s["gauges"].contains("1") && s["gauges"]["1"].contains("texts"))
            << "the transponder's texts never changed";
    }
    EXPECT_EQ(heading_sent, 1) << "the heading once, in the state after it changed";
    EXPECT_LT(states.back().dump().size(), 300u) << "a quiet tick is small: " << states.back().dump();
}

TEST_F(EventStreamTest, EachServerNamesItselfOnTheStreamAndInTheState) {
    auto stream = open_stream("who");
    auto events = events_in(stream->read_until("event: state", kPatience));
    ASSERT_FALSE(events.empty());
    std::string id = events.front().second["session"];
    EXPECT_EQ(id.size(), 16u);
    auto r = client.Get("/api/state");
    ASSERT_TRUE(r);
    EXPECT_EQ(json::parse(r->body)["session"], id);
    RunningServer another;
    httplib::Client other("127.0.0.1", another.port);
    auto r2 = other.Get("/api/state");
    ASSERT_TRUE(r2);
    EXPECT_NE(json::parse(r2->body)["session"], id) << "a restarted server is another";
}

TEST_F(EventStreamTest, AClosedPageLetsGoOfItsHoldAndStreamsAreCapped) {
    auto stream = open_stream("tab-a");
    ASSERT_NE(stream->read_until("event: state", kPatience).find("event: state"), std::string::npos)
        << "the stream sent no state";
    json r = post("/api/mouse", {{"gauge", 0}, {"x", 20}, {"y", 20}, {"action", "down"}, {"client", "tab-a"}, {"seq", 1}});
    EXPECT_EQ(r["area"], 10);
    ticks(2);
    ASSERT_FALSE(live.server->session().state(0).gauges[0].held == std::nullopt);
    std::vector<std::unique_ptr<RawClient>> more;
    // One at a time, each under way before the next: the server's threads take them in any order.
    const int most = static_cast<int>(live.server->facts().streams_max);
    ASSERT_GE(most, 12) << "a dozen pages and scripts";
    for (int i = 0; i + 1 < most; ++i) {
        more.push_back(open_stream("other-" + std::to_string(i)));
        ASSERT_NE(more.back()->read_until("retry:", kPatience).find("retry:"), std::string::npos)
            << "stream " << i << " never started";
    }
    more.push_back(open_stream("one-too-many"));
    std::string refused = more.back()->read_until("event streams are in use", kPatience);
    EXPECT_EQ(status_of(refused), 503) << refused;
    EXPECT_NE(refused.find("Retry-After: 5"), std::string::npos) << refused;
    auto polled = client.Get("/api/state");
    ASSERT_TRUE(polled);
    EXPECT_EQ(json::parse(polled->body)["streams"], json({{"open", most}, {"max", most}})) << "the state says why";
    stream.reset();  // the tab closes
    EXPECT_TRUE(wait_until([&] { return !live.server->session().state(0).gauges[0].held.has_value(); }))
        << "the hold outlived its page";
    EXPECT_EQ(count_log(live.server->log(), "the page went away"), 1);
}

// A click's picture leaves before any tick: none runs here, and each click's
// picture comes as the rectangle that changed (a PNG for the lit screen, raw RGBA for a few
// digits), which laid over the picture before is the whole picture the server serves.
TEST_F(EventStreamTest, AClicksPictureLeavesBeforeAnyTickAsOnlyWhatChanged) {
    auto stream = open_stream("clicker");
    std::size_t read = 0;  // of all the stream sent, the events looked at
    auto next_radio_picture = [&]() -> json {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        do {
            const std::string all = stream->read_some(64 * 1024, 100ms);
            for (std::size_t cut; (cut = all.find("\n\n", read)) != std::string::npos;) {
                std::string block = all.substr(read, cut + 2 - read);
                read = cut + 2;
                for (const auto& [name, data] : events_in(block))
                    if (name == "picture" && data["gauge"] == 0) return data;
            }
        } while (std::chrono::steady_clock::now() < end);
        return {};
    };
    json first = next_radio_picture();
    ASSERT_TRUE(first.contains("png")) << "no whole first picture";
    EXPECT_FALSE(first.contains("patch"));
    Rgba held = decode_png(from_base64(first["png"]));
    uint64_t frame = first["frame"];
    const uint64_t tick = live.server->session().state(0).tick;
    std::set<bool> raw_seen;
    for (Point p : {kRadioOn, kCom1WholeUp}) {
        post("/api/mouse", {{"gauge", 0}, {"x", p.x}, {"y", p.y}, {"action", "click"}});
        json picture = next_radio_picture();
        ASSERT_TRUE(picture.contains("patch")) << "no change sent after the click at " << p.x << "," << p.y << ": "
                                               << picture.dump().substr(0, 200);
        const json& c = picture["patch"];
        EXPECT_EQ(c["onto"], frame) << "over the picture this stream sent";
        bool raw = picture.contains("rgba");
        raw_seen.insert(raw);
        lay_over(held, c["x"], c["y"], c["width"], c["height"], raw, from_base64(picture[raw ? "rgba" : "png"]));
        frame = picture["frame"];
        auto whole = client.Get("/api/frame/0.png");
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->get_header_value("X-Frame"), std::to_string(frame)) << "the frame that drew it";
        Rgba served = decode_png(std::vector<uint8_t>(whole->body.begin(), whole->body.end()));
        EXPECT_TRUE(held.data == served.data) << "the change laid over the picture before is not the whole picture";
    }
    EXPECT_EQ(raw_seen, (std::set<bool>{false, true})) << "the lit screen as a PNG, the digits raw";
    EXPECT_EQ(live.server->session().state(0).tick, tick) << "no tick ran";
}

TEST_F(EventStreamTest, OutOfOrderPostsKeepTheNewest) {
    // typing 100: the posts for "1", "10", "100" arrive as 1, 100, 10
    for (auto [seq, value] : {std::pair{1, 1}, {3, 100}, {2, 10}})
        post("/api/set", {{"token", 81}, {"value", value}, {"client", "typist"}, {"seq", seq}});
    EXPECT_EQ(live.server->model().value(81)->number, 100);
    json late = post("/api/set", {{"token", 81}, {"value", 10}, {"client", "typist"}, {"seq", 2}});
    EXPECT_EQ(late["applied"], false);
    json other = post("/api/set", {{"token", 81}, {"value", 45}, {"client", "second-tab"}, {"seq", 1}});
    EXPECT_EQ(other["applied"], true) << "another page's numbers are its own";
    EXPECT_EQ(live.server->model().value(81)->number, 45);
    // a refused value takes no number: the next one still applies
    auto bad = client.Post("/api/set", json{{"token", 81}, {"value", 400}, {"client", "typist"}, {"seq", 9}}.dump(),
                           "application/json");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_EQ(post("/api/set", {{"token", 81}, {"value", 7}, {"client", "typist"}, {"seq", 4}})["applied"], true);
    // a stale "up" does not end a newer hold
    post("/api/mouse", {{"gauge", 0}, {"x", 20}, {"y", 20}, {"action", "down"}, {"client", "typist"}, {"seq", 6}});
    json stale = post("/api/mouse", {{"gauge", 0}, {"x", 20}, {"y", 20}, {"action", "up"}, {"client", "typist"}, {"seq", 5}});
    EXPECT_EQ(stale["applied"], false);
    EXPECT_TRUE(live.server->session().state(0).gauges[0].held.has_value());
}

// A stream whose client never answers a ping is dropped; one that does stays.
TEST(EventStreamPings, AStreamLeftUnconfirmedGivesUpItsSlot) {
    ServeOptions options;
    options.limits.stream_ping = 200ms;
    options.limits.stream_unread = 1s;
    RunningServer live(options);
    httplib::Client client("127.0.0.1", live.port);
    client.set_read_timeout(kPatience);
    auto open = [&](const std::string& id, int receive_buffer) {
        auto s = std::make_unique<RawClient>(live.port, receive_buffer);
        s->send("GET /api/events?client=" + id + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(live.port) +
                "\r\nAccept: text/event-stream\r\n\r\n");
        EXPECT_NE(s->read_until("event: layout", kPatience).find("event: layout"), std::string::npos);
        return s;
    };
    auto deaf = open("deaf", 4096);  // reads nothing after its first bytes
    auto reader = open("reader", 0);
    ASSERT_TRUE(wait_until([&] { return live.server->open_streams() == 2; }));
    uint64_t answered = 0;
    std::string raw;
    // The reader answers each ping it reads, until the deaf stream is gone.
    bool dropped = wait_until([&] {
        raw += reader->read_some(64 * 1024, 50ms);
        for (std::size_t at; (at = raw.find("event: ping\ndata: ")) != std::string::npos; raw.erase(0, at + 18)) {
            json ping = json::parse(raw.substr(at + 18, raw.find('\n', at + 18) - at - 18), nullptr, false);
            if (!ping.is_object()) break;
            auto r = client.Post("/api/events/ack", json{{"client", "reader"}, {"ping", ping["ping"]}}.dump(),
                                 "application/json");
            EXPECT_TRUE(r && r->status == 200 && json::parse(r->body)["acked"] == true);
            ++answered;
        }
        return live.server->open_streams() == 1;
    });
    EXPECT_TRUE(dropped) << "the stream that never answered was never dropped";
    EXPECT_GE(answered, 1u);
    EXPECT_TRUE(deaf->closed_within(kPatience)) << "its connection ends";
    EXPECT_FALSE(reader->closed_within(0ms)) << "the page that answers keeps its stream";
    // An answer to a ping never sent, or from a page with no stream, keeps nothing alive.
    auto bogus = client.Post("/api/events/ack", json{{"client", "reader"}, {"ping", 1u << 30}}.dump(), "application/json");
    ASSERT_TRUE(bogus);
    EXPECT_EQ(json::parse(bogus->body)["acked"], false);
    auto stranger = client.Post("/api/events/ack", json{{"client", "nobody"}, {"ping", 1}}.dump(), "application/json");
    ASSERT_TRUE(stranger);
    EXPECT_EQ(json::parse(stranger->body)["acked"], false);
}

}  // namespace
}  // namespace host::serve
