// The server's bounds against clients that misbehave: slow or idle connections, oversized or
// smuggled bodies, header floods, foreign Host and Origin headers, a port already taken.
#include <gtest/gtest.h>
#include <httplib.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "host/serve/http_guard.h"
#include "host/serve/request_policy.h"
#include "host/serve/request_threads.h"
#include "tests/serve/raw_http.h"
#include "tests/serve/running_server.h"
#include "tests/support/backends.h"

namespace host::serve {
namespace {

using namespace serve_tests;
using namespace std::chrono_literals;

// A client of the server that waits as long as any test waits.
std::unique_ptr<httplib::Client> patient_client(int port) {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
    c->set_connection_timeout(kPatience);
    c->set_read_timeout(kPatience);
    c->set_write_timeout(kPatience);
    return c;
}

// The last "\r\n" is the blank line that ends the head, so extra must be empty or made of whole
// header lines that each end in "\r\n".
std::string get(const std::string& path, int port, const std::string& extra = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + extra + "\r\n";
}

// Heads refused before any body is read: the answer comes while the client still holds back
// the body it announced, in one line, and the connection ends.
struct HeadCase {
    const char* name;
    std::string head;  // {port} is the server's port
    int status;
    // Part of the body, not the whole line. It also tells apart rows that share a status, such as
    // the two 431 rows.
    const char* reason;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of HeadCase;
// otherwise a failing row is printed as raw bytes.
void PrintTo(const HeadCase& c, std::ostream* out) { *out << c.name; }

class RefusedHeads : public ::testing::TestWithParam<HeadCase> {};

TEST_P(RefusedHeads, AnsweredWithOneLineWithoutReadingABody) {
    // The server would wait for a body longer than this test waits for the answer: an answer
    // at all says the head alone was judged.
    RunningServer live(patient_limits());
    std::string head = GetParam().head;
    for (std::size_t at; (at = head.find("{port}")) != std::string::npos;) head.replace(at, 6, std::to_string(live.port));
    RawClient c(live.port);
    ASSERT_TRUE(c.connected());
    c.send(head);
    std::string reply = c.read_all(kPatience);
    ASSERT_FALSE(reply.empty()) << "no answer while the announced body was held back";
    EXPECT_EQ(status_of(reply), GetParam().status) << reply;
    std::string body = body_of(reply);
    EXPECT_NE(body.find(GetParam().reason), std::string::npos) << body;
    EXPECT_EQ(body.find('\n'), body.size() - 1) << "one line: " << body;
    EXPECT_TRUE(c.closed_within(kPatience)) << "the connection was not closed after the refusal";
    auto after = patient_client(live.port);
    auto ok = after->Get("/api/model");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
}

// Names are numbered so that the fields are distinct. No blank line is added, so the caller has to
// end the head itself.
std::string many_headers(int count, std::size_t size) {
    std::string h;
    for (int i = 0; i < count; ++i) h += "X-Flood-" + std::to_string(i) + ": " + std::string(size, 'a') + "\r\n";
    return h;
}

// The rows end at the blank line, so a server that waited for the announced body would run into
// the time bound. In many_fields the 100 extra fields take 1790 bytes (10 of 17 and 90 of 18), so
// their number trips the limit and not their size; header_flood sends about 80 MB of values and is
// refused for size.
INSTANTIATE_TEST_SUITE_P(Table, RefusedHeads, ::testing::Values(
    HeadCase{"chunked_post",
             "POST /api/mouse HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
             "Transfer-Encoding: chunked\r\n\r\n",
             411, "needs a Content-Length"},
    HeadCase{"large_post",
             "POST /api/mouse HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
             "Content-Length: 100000000\r\n\r\n",
             413, "at most 4096 bytes"},
    HeadCase{"get_with_body", "GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Length: 100000000\r\n\r\n", 400,
             "GET requests carry no body"},
    HeadCase{"get_chunked", "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nTransfer-Encoding: chunked\r\n\r\n",
             400, "GET requests carry no body"},
    HeadCase{"two_lengths",
             "POST /api/set HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Length: 2\r\nContent-Length: 40\r\n\r\n",
             400, "conflicting Content-Length"},
    HeadCase{"bad_length", "POST /api/set HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Length: -1\r\n\r\n", 400,
             "malformed Content-Length"},
    HeadCase{"many_fields", "GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n" + many_headers(100, 4) + "\r\n", 431,
             "too many header fields"},
    HeadCase{"header_flood", "GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n" + many_headers(10000, 8000) + "\r\n",
             431, "request head too large"}));

// Answers are compressed with gzip or not at all: brotli, as the shared library runs it, costs
// ten times the answer's own time. Each answer still reads back as the state it is.
struct EncodingCase {
    const char* name;
    std::string headers;   // the request's Accept-Encoding lines
    const char* encoding;  // the answer's Content-Encoding, "" for none
};

void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

class AnswerEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(AnswerEncoding, GzipWhenOfferedNeverBrotli) {
    RunningServer live(patient_limits());
    RawClient client(live.port);
    client.send(get("/api/state", live.port, GetParam().headers + "Connection: close\r\n"));
    std::string reply = client.read_all(kPatience);
    ASSERT_EQ(status_of(reply), 200) << reply.substr(0, 400);
    std::string head = reply.substr(0, reply.find("\r\n\r\n"));
    std::string encoding = GetParam().encoding;
    if (encoding.empty()) {
        EXPECT_EQ(head.find("Content-Encoding"), std::string::npos) << head;
        nlohmann::json state;
        EXPECT_NO_THROW(state = nlohmann::json::parse(body_of(reply))) << "the state as it is";
        EXPECT_TRUE(state.contains("gauges")) << body_of(reply).substr(0, 200);
    } else {
        EXPECT_NE(head.find("Content-Encoding: " + encoding), std::string::npos) << head;
        EXPECT_EQ(body_of(reply).substr(0, 2), std::string("\x1f\x8b")) << "a gzip stream";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AnswerEncoding, ::testing::Values(
    EncodingCase{"browser", "Accept-Encoding: gzip, deflate, br\r\n", "gzip"},
    EncodingCase{"brotli_only", "Accept-Encoding: br\r\n", ""},
    EncodingCase{"two_lines", "Accept-Encoding: br\r\nAccept-Encoding: gzip\r\n", "gzip"},
    EncodingCase{"none_offered", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpBounds, ASlowHeadIsCutOffAndAConnectionThatNeverSendsIsLetGo) {
    ServeOptions options = patient_limits();
    // Short, but far longer than a busy machine takes from a client's connect to its first
    // bytes: the slow head is under way when its time runs out.
    options.limits.head_time = 2s;
    RunningServer live(options);
    RawClient slow(live.port), idle(live.port);
    slow.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");  // and never the blank line
    std::string reply = slow.read_all(kPatience);
    EXPECT_EQ(status_of(reply), 408) << "the slow head was not cut off: " << reply;
    EXPECT_TRUE(slow.closed_within(kPatience)) << "the slow head's connection stayed open";
    EXPECT_TRUE(idle.closed_within(kPatience)) << "a connection that never sends was never let go";
}

TEST(HttpBounds, AnIdleKeptAliveConnectionIsLetGo) {
    ServeOptions options = patient_limits();
    options.limits.keep_alive = 300ms;
    RunningServer live(options);
    RawClient kept(live.port);
    kept.send(get("/api/model", live.port));
    EXPECT_NE(kept.read_until("| token", kPatience).find("200 OK"), std::string::npos);
    EXPECT_TRUE(kept.closed_within(kPatience)) << "an idle kept-alive connection was never let go";
}

TEST(HttpBounds, SlowClientsCannotLockThePageOut) {
    // The slow clients' heads never run out of time here: a page they locked out would never
    // be served.
    RunningServer live(patient_limits());
    std::vector<std::unique_ptr<RawClient>> hogs;
    for (int i = 0; i < 12; ++i) {
        hogs.push_back(std::make_unique<RawClient>(live.port));
        if (i % 2 == 0) hogs.back()->send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");  // one byte at a time
    }
    ASSERT_TRUE(wait_until([&] { return live.server->open_connections() >= 12; }))
        << "the server never took in all 12 slow clients, " << live.server->open_connections() << " open";
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < hogs.size(); i += 2) hogs[i]->send("a");
        auto page = patient_client(live.port);
        auto r = page->Get("/");
        ASSERT_TRUE(r) << "the page was not served with 12 slow clients connected";
        EXPECT_EQ(r->status, 200);
    }
    EXPECT_GE(live.server->open_connections(), 12u) << "the slow clients were still connected";
}

// Nagle's algorithm holds a small write back until the client acknowledges the one before,
// and clients delay their acknowledgements: about 40 ms a request. The server's own end of
// the connection (it runs in this process) says whether that can happen.
TEST(HttpBounds, FiveRequestsOnAKeptAliveConnectionDoNotWaitForAcks) {
    RunningServer live(patient_limits());  // the connection stays open to be looked at
    auto c = patient_client(live.port);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);  // as browsers do: the client's own writes go out at once too
    ASSERT_TRUE(c->Post("/api/heartbeat", "{}", "application/json"));  // connected
    for (int i = 0; i < 5; ++i) {
        auto r = c->Post("/api/heartbeat", "{}", "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
    std::vector<ServerEnd> ends = server_ends(live.port);
    ASSERT_EQ(ends.size(), 1u) << "the server's end of the one kept-alive connection";
    EXPECT_TRUE(ends[0].nodelay) << "Nagle's algorithm is on for the connection";
    EXPECT_EQ(ends[0].data_segments, 6u) << "six answers, each in one write";
}

TEST(HttpBounds, AStreamAskedForWithoutItsAcceptHeaderIsNotHeldInMemory) {
    // Without "Accept: text/event-stream" the answer is not known to be a stream; it must
    // still leave as it grows rather than pile up in the server for as long as the client stays.
    RunningServer live;
    RawClient raw(live.port);
    raw.send(get("/api/events?client=raw", live.port));
    std::string got;
    // Each tick adds to the stream; held whole, it would never come.
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (got.find("event: state") == std::string::npos && std::chrono::steady_clock::now() < end) {
        live.server->tick();
        got = raw.read_until("event: state", 20ms);
    }
    EXPECT_EQ(status_of(got), 200);
    EXPECT_NE(got.find("event: state"), std::string::npos) << "the stream's events were held back";
}

struct HostCase {
    const char* bind;
    std::vector<std::string> extra;
    const char* host;
    bool allowed;
    int port = 8418;  // served
};

void PrintTo(const HostCase& c, std::ostream* out) { *out << c.bind << ":" << c.port << " " << c.host; }

class HostPolicy : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostPolicy, OnlyNamesOfThisServer) {
    RequestPolicy policy(GetParam().bind, GetParam().extra, GetParam().port);
    EXPECT_EQ(policy.host_allowed(GetParam().host), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(Table, HostPolicy, ::testing::Values(
    HostCase{"127.0.0.1", {}, "127.0.0.1:8418", true},
    HostCase{"127.0.0.1", {}, "localhost:8418", true},
    HostCase{"127.0.0.1", {}, "[::1]:8418", true},
    HostCase{"127.0.0.1", {}, "attacker.example:8418", false},
    HostCase{"127.0.0.1", {}, "", false},
    HostCase{"127.0.0.1", {"panel.lan"}, "PANEL.lan:8418", true},
    HostCase{"127.0.0.1", {"panel.lan"}, "panel.lan.attacker.example", false},
    HostCase{"192.0.2.7", {}, "192.0.2.7:8418", true},
    HostCase{"192.0.2.7", {}, "localhost:8418", false},
    HostCase{"192.0.2.7", {}, "rebound.example:8418", false},
    HostCase{"0.0.0.0", {}, "127.0.0.1:8418", true},
    HostCase{"0.0.0.0", {}, "rebound.example", false},
    HostCase{"0.0.0.0", {}, "192.0.2.250", false},
    HostCase{"::", {"cockpit"}, "cockpit", true, 80},
    // the port served, as a browser writes it: left out only for 80
    HostCase{"127.0.0.1", {}, "localhost", true, 80},
    HostCase{"127.0.0.1", {}, "localhost:80", true, 80},
    HostCase{"127.0.0.1", {}, "localhost:080", false, 80},
    HostCase{"127.0.0.1", {}, "localhost", false},
    HostCase{"192.0.2.7", {}, "192.0.2.7:8419", false},
    HostCase{"::", {}, "[::1]:8418", true},
    HostCase{"::", {}, "[::1]", false},
    HostCase{"127.0.0.1", {"panel.lan"}, "panel.lan:8418@attacker.example", false},
    HostCase{"127.0.0.1", {"panel.lan"}, "panel.lan:8418,attacker.example", false}));

// Each bound of a request head at it and one past it: the head's bytes (blank line included),
// its header fields, the announced body and the digits of Content-Length.
std::string head_of(std::size_t fields, std::size_t bytes, const std::string& length = "") {
    std::string head = "POST /api/mouse HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!length.empty()) head += "Content-Length: " + length + "\r\n";
    for (std::size_t i = length.empty() ? 1 : 2; i < fields; ++i)
        head += "X-Field-" + std::to_string(i) + ": v\r\n";
    if (bytes > head.size() + 2) {
        std::size_t pad = bytes - head.size() - 2 - std::string("X-Pad: \r\n").size();
        head += "X-Pad: " + std::string(pad, 'p') + "\r\n";
    }
    return head + "\r\n";
}

struct HeadEdge {
    const char* name;
    std::function<std::string(const HttpLimits&)> head;
    int status;  // 0: accepted
};

void PrintTo(const HeadEdge& e, std::ostream* out) { *out << e.name; }

class HeadBounds : public ::testing::TestWithParam<HeadEdge> {};

TEST_P(HeadBounds, HoldAtTheBoundAndRefuseOnePast) {
    const HttpLimits limits;
    const std::string head = GetParam().head(limits);
    HeadVerdict v = check_head(head, limits);
    EXPECT_EQ(v.status, GetParam().status) << v.reason;
}

INSTANTIATE_TEST_SUITE_P(Table, HeadBounds, ::testing::Values(
    HeadEdge{"BytesAtTheBound", [](const HttpLimits& l) {
        std::string h = head_of(2, l.head_bytes);
        EXPECT_EQ(h.size(), l.head_bytes);
        return h; }, 0},
    HeadEdge{"BytesOnePast", [](const HttpLimits& l) { return head_of(2, l.head_bytes + 1); }, 431},
    HeadEdge{"FieldsAtTheBound", [](const HttpLimits& l) { return head_of(l.header_fields, 0); }, 0},
    HeadEdge{"FieldsOnePast", [](const HttpLimits& l) { return head_of(l.header_fields + 1, 0); }, 431},
    HeadEdge{"BodyAtTheBound", [](const HttpLimits& l) { return head_of(2, 0, std::to_string(l.body_bytes)); }, 0},
    HeadEdge{"BodyOnePast", [](const HttpLimits& l) { return head_of(2, 0, std::to_string(l.body_bytes + 1)); }, 413},
    HeadEdge{"LengthOfEighteenDigits", [](const HttpLimits&) { return head_of(2, 0, std::string(18, '9')); }, 413},
    HeadEdge{"LengthOfNineteenDigits", [](const HttpLimits&) { return head_of(2, 0, "0" + std::string(18, '0')); },
             400}),
    [](const auto& info) { return std::string(info.param.name); });

struct OriginCase {
    const char* origin;
    const char* host;
    bool allowed;
};

void PrintTo(const OriginCase& c, std::ostream* out) { *out << "Origin \"" << c.origin << "\" for Host " << c.host; }

class OriginPolicy : public ::testing::TestWithParam<OriginCase> {};

// The check needs nothing but the two headers, so it is called without a policy object.
TEST_P(OriginPolicy, SameOriginOrNoBrowserAtAll) {
    EXPECT_EQ(RequestPolicy::origin_allowed(GetParam().origin, GetParam().host), GetParam().allowed)
        << GetParam().origin;
}

INSTANTIATE_TEST_SUITE_P(Table, OriginPolicy, ::testing::Values(
    OriginCase{"", "127.0.0.1:8418", true},
    OriginCase{"http://127.0.0.1:8418", "127.0.0.1:8418", true},
    OriginCase{"http://LOCALHOST:8418", "localhost:8418", true},
    OriginCase{"http://127.0.0.1:9999", "127.0.0.1:8418", false},
    OriginCase{"https://127.0.0.1:8418", "127.0.0.1:8418", false},
    OriginCase{"http://attacker.example", "127.0.0.1:8418", false},
    OriginCase{"null", "127.0.0.1:8418", false},
    // Near misses of the whole origin: another port that begins with this one, a cut port, a
    // character added after, a path, a look-alike host; a case change is the same origin.
    OriginCase{"http://127.0.0.1:18413", "127.0.0.1:1841", false},
    OriginCase{"http://127.0.0.1:184", "127.0.0.1:1841", false},
    OriginCase{"http://127.0.0.1", "127.0.0.1:1841", false},
    OriginCase{"http://127.0.0.1:1841/", "127.0.0.1:1841", false},
    OriginCase{"http://127.0.0.1:1841 ", "127.0.0.1:1841", false},
    OriginCase{"http://127.0.0.1:1841.attacker.example", "127.0.0.1:1841", false},
    OriginCase{"http://127.0.0.11:1841", "127.0.0.1:1841", false},
    OriginCase{"http://27.0.0.1:1841", "127.0.0.1:1841", false},
    OriginCase{"ahttp://127.0.0.1:1841", "127.0.0.1:1841", false},
    OriginCase{"http://localhost:1841", "127.0.0.1:1841", false},
    OriginCase{"http://panel.lan:1841", "PANEL.LAN:1841", true},
    OriginCase{"HTTP://Panel.Lan:1841", "panel.lan:1841", true}));

// A page on another local port whose number begins with the server's (:18413 for :1841) is
// another origin: its POST changes nothing, here the clock.
TEST(HttpBounds, APageOnALongerPortIsAnotherOrigin) {
    RunningServer live;
    auto client = patient_client(live.port);
    const std::string self = "http://127.0.0.1:" + std::to_string(live.port);
    const std::string pause = R"({"paused":true})";
    for (const std::string& origin : {self + "3", self.substr(0, self.size() - 1), self + "/"}) {
        auto r = client->Post("/api/clock", httplib::Headers{{"Origin", origin}}, pause, "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403) << origin;
        EXPECT_EQ(r->body, "request from another origin \"" + origin + "\"\n");
        ASSERT_FALSE(live.server->session().clock().paused()) << origin << " paused the clock";
    }
    auto own = client->Post("/api/clock", httplib::Headers{{"Origin", self}}, pause, "application/json");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 200) << own->body;
    EXPECT_TRUE(live.server->session().clock().paused());
}

// A POST body's media type is compared whole, in any case, its parameters aside: a type that
// merely begins like JSON or text is another type.
struct BodyType {
    const char* type;
    bool beacon_route;  // the route takes the page's text beacon
    bool with_origin;
    int status;  // 0: admitted
};

void PrintTo(const BodyType& b, std::ostream* out) {
    *out << "\"" << b.type << "\"" << (b.beacon_route ? " to a beacon route" : "") << (b.with_origin ? " with Origin" : "");
}

class BodyTypes : public ::testing::TestWithParam<BodyType> {};

TEST_P(BodyTypes, AreTheWholeMediaType) {
    const BodyType& b = GetParam();
    RequestPolicy policy("127.0.0.1", {}, 1841);
    httplib::Request req;
    req.method = "POST";
    req.set_header("Host", "127.0.0.1:1841");
    if (b.with_origin) req.set_header("Origin", "http://127.0.0.1:1841");
    req.set_header("Content-Type", b.type);
    const Route row{Route::Method::post, "/api/x", nullptr,
                    b.beacon_route ? Route::Body::json_or_beacon : Route::Body::json};
    EXPECT_EQ(policy.admit(req, &row).status, b.status) << policy.admit(req, &row).reason;
}

INSTANTIATE_TEST_SUITE_P(Table, BodyTypes, ::testing::Values(
    BodyType{"application/json", false, false, 0},
    BodyType{"application/json; charset=utf-8", false, true, 0},
    BodyType{"Application/JSON", false, false, 0},
    BodyType{"application/json ; charset=utf-8", false, false, 0},
    BodyType{"application/jsonx", false, false, 415},
    BodyType{"application/json-seq", false, false, 415},
    BodyType{"application/jso", false, false, 415},
    BodyType{"xapplication/json", false, false, 415},
    BodyType{"", false, false, 415},
    BodyType{"text/plain", false, true, 415},
    BodyType{"text/plain;charset=UTF-8", true, true, 0},
    BodyType{"TEXT/PLAIN", true, true, 0},
    BodyType{"text/plain", true, false, 415},
    BodyType{"text/plainx", true, true, 415},
    BodyType{"text/plai", true, true, 415},
    BodyType{"text/html", true, true, 415}));

TEST(HttpBounds, AllowRemoteKeepsTheHostAndOriginChecks) {
    ServeOptions options;
    options.allow_remote = true;
    options.allow_hosts = {"panel.lan"};
    RunningServer live(options);
    auto client = patient_client(live.port);
    httplib::Client& c = *client;
    const std::string self = "127.0.0.1:" + std::to_string(live.port);
    auto spoofed = c.Get("/api/model", httplib::Headers{{"Host", "attacker.example"}});
    ASSERT_TRUE(spoofed);
    EXPECT_EQ(spoofed->status, 403);
    EXPECT_EQ(spoofed->body, "unexpected Host header \"attacker.example\"\n");
    for (const std::string& host : {self, "panel.lan:" + std::to_string(live.port)}) {
        auto ok = c.Get("/api/model", httplib::Headers{{"Host", host}});
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->status, 200) << host;
    }
    const std::string press = R"({"gauge":0,"x":370,"y":340,"action":"down"})";
    auto foreign = c.Post("/api/mouse", httplib::Headers{{"Origin", "http://attacker.example"}}, press, "application/json");
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
    EXPECT_EQ(foreign->body, "request from another origin \"http://attacker.example\"\n");
    EXPECT_EQ(count_log(live.server->log(), "click"), 0) << "nothing reached a gauge";
    auto own = c.Post("/api/mouse", httplib::Headers{{"Origin", "http://" + self}}, press, "application/json");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 200) << own->body;
    // the page's goodbye beacon is text, and only from the page itself
    auto beacon = c.Post("/api/release", httplib::Headers{{"Origin", "http://" + self}}, R"({"client":"tab"})",
                         "text/plain;charset=UTF-8");
    ASSERT_TRUE(beacon);
    EXPECT_EQ(beacon->status, 200) << beacon->body;
    auto anonymous_text = c.Post("/api/release", R"({"client":"tab"})", "text/plain;charset=UTF-8");
    ASSERT_TRUE(anonymous_text);
    EXPECT_EQ(anonymous_text->status, 415);
}

// The command on a port another server holds: one line, exit 1, in a child process so that a
// server that did start cannot hang the test.
TEST(HttpBounds, APortInUseIsAnErrorNotShared) {
    RunningServer first;
    // The second server is the gaugehost program itself: a fork of this threaded test process
    // could inherit a lock another thread held and hang.
    std::string gau = testing_support::module_path(testing_support::Backend::emulated, "TESMORA");
    std::string command = std::string("timeout 300 '") + GAUGEHOST + "' serve --port " + std::to_string(first.port) +
                          " '" + gau + "' 2>&1 </dev/null";
    FILE* second = popen(command.c_str(), "r");
    ASSERT_NE(second, nullptr);
    std::string output;
    char buffer[256];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, second)) > 0;) output.append(buffer, n);
    int status = pclose(second);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "124: the second server did not end by itself within 300 s\n" << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find("in use"), std::string::npos) << output;
    auto c = patient_client(first.port);
    for (int i = 0; i < 4; ++i) {
        auto r = c->Get("/api/model");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
}

// A burst of clients all get through the kernel's queue while the server is busy elsewhere: the
// socket listens with a long backlog, not the library's built-in 5. Here nothing accepts at all,
// so a connection completes only if the queue has room for it.
TEST(ListenBacklog, ABurstOfConnectionsWaitsInTheQueue) {
    ServeOptions options;
    options.port = 0;
    options.tick_thread = false;
    PanelServer server(both_gauges(), options);
    const int port = server.bind();  // bound and listening, never run
    constexpr int kBurst = 64;
    std::vector<int> fds;
    for (int i = 0; i < kBurst; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        fds.push_back(fd);
    }
    auto connected = [&] {
        int n = 0;
        for (int fd : fds) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t len = sizeof error;
            if (::poll(&p, 1, 0) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) ++n;
        }
        return n;
    };
    EXPECT_TRUE(wait_until([&] { return connected() == kBurst; }))
        << connected() << " of " << kBurst << " connections completed while nothing accepted";
    for (int fd : fds) ::close(fd);
}

// Threads come as requests need them and never beyond the bound; what waits for one runs once
// one is free.
TEST(RequestThreads, MadeAsNeededUpToTheirBound) {
    RequestThreads pool(4);
    std::mutex m;
    std::condition_variable changed;
    int running = 0, done = 0;
    bool go = false;
    auto job = [&] {
        std::unique_lock lock(m);
        ++running;
        changed.notify_all();
        changed.wait(lock, [&] { return go; });
        --running;
        ++done;
        changed.notify_all();
    };
    auto wait_for = [&](auto done_when) {
        std::unique_lock lock(m);
        return changed.wait_for(lock, kPatience, done_when);
    };
    for (int i = 0; i < 2; ++i) pool.enqueue(job);
    ASSERT_TRUE(wait_for([&] { return running == 2; })) << "two jobs never ran at once";
    EXPECT_EQ(pool.threads(), 2u) << "a thread for each job under way, no more";
    for (int i = 0; i < 8; ++i) pool.enqueue(job);
    ASSERT_TRUE(wait_for([&] { return running == 4; })) << "the bound's four never ran at once";
    EXPECT_EQ(pool.threads(), 4u) << "never beyond the bound";
    {
        std::lock_guard lock(m);
        go = true;
    }
    changed.notify_all();
    EXPECT_TRUE(wait_for([&] { return done == 10; })) << "the jobs that waited for a thread never ran";
    EXPECT_EQ(pool.threads(), 4u);
    pool.shutdown();
}

}  // namespace
}  // namespace host::serve
