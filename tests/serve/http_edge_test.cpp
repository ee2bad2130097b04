// The server's edge against raw sockets: heads it cannot read, Host headers no browser would
// send, bytes an error answer quotes, and many slow clients at once.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/serve/raw_http.h"
#include "tests/serve/running_server.h"

namespace host::serve {
namespace {

using namespace serve_tests;
using namespace std::chrono_literals;

// `text` with {port} the server's port and {other} another one.
std::string at_port(std::string text, int port) {
    for (auto [key, value] : {std::pair{std::string("{port}"), port}, std::pair{std::string("{other}"), port + 1}})
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), std::to_string(value));
    return text;
}

std::size_t answers_in(const std::string& reply) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = reply.find("HTTP/1.1 ", at)) != std::string::npos; at += 9) ++n;
    return n;
}

// A head httplib cannot read as it is gets one answer, and the connection ends: what follows
// its first line is not read as requests of their own. The limits outlast the test, so only
// the refusal can close the connection.
struct UnreadableCase {
    const char* name;
    std::string request_line;  // followed by a few fields and "Connection: close"
};

void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.name; }

class UnreadableHeads : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableHeads, OneAnswerThenTheConnectionCloses) {
    RunningServer live(patient_limits());
    RawClient c(live.port);
    ASSERT_TRUE(c.connected());
    c.send(GetParam().request_line + "\r\nHost: 127.0.0.1:" + std::to_string(live.port) +
           "\r\nAccept: */*\r\nUser-Agent: raw\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(c.closed_within(kPatience)) << "the connection stayed open after the refusal";
    std::string reply = c.read_all(0ms);
    EXPECT_EQ(status_of(reply), 400) << reply;
    EXPECT_EQ(answers_in(reply), 1u) << reply;
    std::string body = body_of(reply);
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 1) << "one line: " << body;
    EXPECT_TRUE(std::all_of(body.begin(), body.end() - 1, [](char ch) { return ch >= 0x20 && ch < 0x7F; }))
        << "the answer quotes the line escaped: " << body;
}

INSTANTIATE_TEST_SUITE_P(Table, UnreadableHeads, ::testing::Values(
    UnreadableCase{"space_in_target", "GET /a b HTTP/1.1"},
    UnreadableCase{"nul_in_target", std::string("GET /a\0b HTTP/1.1", 17)},
    UnreadableCase{"control_byte_in_target", "GET /\x01 HTTP/1.1"},
    UnreadableCase{"tab_in_target", "GET /a\tb HTTP/1.1"},
    UnreadableCase{"no_version", "GET /"},
    UnreadableCase{"unknown_version", "GET / HTTP/2.0"},
    UnreadableCase{"two_spaces", "GET  / HTTP/1.1"},
    UnreadableCase{"lower_case_version", "GET / http/1.1"},
    UnreadableCase{"bad_field_name", "GET / HTTP/1.1\r\nX Bad: 1"},
    UnreadableCase{"control_byte_in_field", "GET / HTTP/1.1\r\nX-Note: a\x01z"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the one Host a browser sends for this server: a loopback name or address and the port
// served, nothing around it.
struct HostFormCase {
    const char* name;
    std::string host_lines;  // {port}: the server's port, {other}: another
    int status;
};

void PrintTo(const HostFormCase& c, std::ostream* out) { *out << c.name; }

class HostForms : public ::testing::TestWithParam<HostFormCase> {};

TEST_P(HostForms, OnlyWhatABrowserSendsForThisServer) {
    RunningServer live(patient_limits());
    RawClient c(live.port);
    ASSERT_TRUE(c.connected());
    c.send(at_port("GET /api/model HTTP/1.1\r\n" + GetParam().host_lines + "Connection: close\r\n\r\n", live.port));
    std::string reply = c.read_all(kPatience);
    EXPECT_EQ(status_of(reply), GetParam().status) << reply.substr(0, 300);
    EXPECT_EQ(answers_in(reply), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, HostForms, ::testing::Values(
    HostFormCase{"localhost", "Host: localhost:{port}\r\n", 200},
    HostFormCase{"ipv4", "Host: 127.0.0.1:{port}\r\n", 200},
    HostFormCase{"ipv6", "Host: [::1]:{port}\r\n", 200},
    HostFormCase{"other_loopback_address", "Host: 127.0.0.2:{port}\r\n", 200},
    HostFormCase{"user_info", "Host: 127.0.0.1:{port}@evil.example\r\n", 403},
    HostFormCase{"user_info_before", "Host: evil.example@127.0.0.1:{port}\r\n", 403},
    HostFormCase{"list", "Host: 127.0.0.1:{port}, evil.example\r\n", 403},
    HostFormCase{"second_header_good_first", "Host: 127.0.0.1:{port}\r\nHost: evil.example\r\n", 400},
    HostFormCase{"second_header_good_last", "Host: evil.example\r\nHost: 127.0.0.1:{port}\r\n", 400},
    HostFormCase{"same_header_twice", "Host: localhost:{port}\r\nHost: localhost:{port}\r\n", 400},
    HostFormCase{"none", "", 403},
    HostFormCase{"prefix_of_the_name", "Host: localhos:{port}\r\n", 403},
    HostFormCase{"name_before", "Host: evil.localhost:{port}\r\n", 403},
    HostFormCase{"suffix_of_the_name", "Host: localhost.evil.example:{port}\r\n", 403},
    HostFormCase{"trailing_dot", "Host: localhost.:{port}\r\n", 403},
    HostFormCase{"case_change", "Host: LocalHost:{port}\r\n", 403},
    HostFormCase{"wrong_port", "Host: localhost:{other}\r\n", 403},
    HostFormCase{"no_port", "Host: localhost\r\n", 403},
    HostFormCase{"empty_port", "Host: 127.0.0.1:\r\n", 403},
    HostFormCase{"added_character_after_port", "Host: 127.0.0.1:{port}x\r\n", 403},
    HostFormCase{"second_port", "Host: 127.0.0.1:{port}:{port}\r\n", 403},
    HostFormCase{"added_character_in_name", "Host: local_host:{port}\r\n", 403},
    HostFormCase{"leading_zero_address", "Host: 127.0.0.01:{port}\r\n", 403},
    HostFormCase{"ipv6_without_brackets", "Host: ::1:{port}\r\n", 403},
    HostFormCase{"ipv6_long_form", "Host: [0:0:0:0:0:0:0:1]:{port}\r\n", 403},
    HostFormCase{"ipv6_unclosed", "Host: [::1:{port}\r\n", 403}),
    [](const auto& info) { return std::string(info.param.name); });

// What an error answer quotes of the request is escaped, whatever bytes the client sent or
// encoded: the answer is one line of printable text.
TEST(HttpEdge, ErrorAnswersQuoteControlBytesEscaped) {
    RunningServer live(patient_limits());
    const std::string host = "Host: 127.0.0.1:" + std::to_string(live.port) + "\r\n";
    struct Case {
        std::string head;
        int status;
        const char* quoted;
    };
    for (const Case& c : {Case{"GET /%01%1b[2J%0d%0aX HTTP/1.1\r\n" + host, 404, "unknown path GET /\\x01\\x1b[2J\\x0d\\x0aX"},
                          Case{"GET /\x01 HTTP/1.1\r\n" + host, 400, "\"GET /\\x01 HTTP/1.1\""},
                          Case{"GET /api/model HTTP/1.1\r\nHost: a\x80\r\n", 403, "\"a\\x80\""}}) {
        RawClient raw(live.port);
        raw.send(c.head + "Connection: close\r\n\r\n");
        std::string reply = raw.read_all(kPatience);
        EXPECT_EQ(status_of(reply), c.status) << reply;
        std::string body = body_of(reply);
        EXPECT_NE(body.find(c.quoted), std::string::npos) << body;
        ASSERT_FALSE(body.empty());
        EXPECT_EQ(body.find('\n'), body.size() - 1) << body;
        EXPECT_TRUE(std::all_of(body.begin(), body.end() - 1, [](char ch) { return ch >= 0x20 && ch < 0x7F; })) << body;
    }
}

// A client that sends a byte now and then costs the server a socket, not a request thread: a
// page's requests are answered with two hundred of them open, and they stay open.
TEST(HttpEdge, ManySlowClientsDoNotHoldUpAPage) {
    RunningServer live(patient_limits());
    constexpr std::size_t kSlow = 200;
    std::vector<std::unique_ptr<RawClient>> slow;
    for (std::size_t i = 0; i < kSlow; ++i) {
        slow.push_back(std::make_unique<RawClient>(live.port));
        ASSERT_TRUE(slow.back()->connected()) << "slow client " << i;
        slow.back()->send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(live.port) + "\r\nX-Slow: ");
    }
    ASSERT_TRUE(wait_until([&] { return live.server->open_connections() >= kSlow; }))
        << "the server never took in all the slow clients, " << live.server->open_connections() << " open";
    httplib::Client page("127.0.0.1", live.port);
    page.set_keep_alive(true);
    page.set_read_timeout(kPatience);
    page.set_connection_timeout(kPatience);
    for (const char* path : {"/", "/panel.js", "/api/window", "/api/state", "/api/model"}) {
        for (auto& s : slow) s->send("a");
        auto r = page.Get(path);
        ASSERT_TRUE(r) << path << " was not answered with " << kSlow << " slow clients open";
        EXPECT_EQ(r->status, 200) << path;
    }
    EXPECT_GE(live.server->open_connections(), kSlow + 1) << "the slow clients and the page, all still open";
    // Each slow head still ends with its answer once it is whole.
    slow.front()->send("a\r\n\r\n");
    EXPECT_EQ(status_of(slow.front()->read_until("\r\n\r\n", kPatience)), 200);
}

// Connections are bounded however few bytes each costs: past the bound the ones waiting
// longest for their heads are let go, and a new client is still answered.
TEST(HttpEdge, PastTheConnectionBoundTheOldestWaitingAreLetGo) {
    ServeOptions options = patient_limits();
    options.limits.connections = 16;
    RunningServer live(options);
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<RawClient>(live.port));
        slow.back()->send("GET / HTTP/1.1\r\nX-Slow: ");
        // One at a time, so that each is the oldest waiting when the next comes.
        ASSERT_TRUE(wait_until([&] { return live.server->open_connections() <= 16; })) << "client " << i;
    }
    int closed = 0;
    for (int i = 0; i < 24; ++i) closed += slow[i]->closed_within(kPatience);
    EXPECT_EQ(closed, 24) << "the first 24 were the oldest waiting";
    for (int i = 24; i < 40; ++i) EXPECT_FALSE(slow[i]->closed_within(1ms)) << "client " << i << " was let go";
    RawClient page(live.port);
    page.send("GET /api/model HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(live.port) + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(status_of(page.read_all(kPatience)), 200);
    EXPECT_TRUE(wait_until([&] { return live.server->open_connections() <= 16; }))
        << live.server->open_connections() << " open";
}

}  // namespace
}  // namespace host::serve
