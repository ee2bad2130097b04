// The recording's downloads leave in pieces taken from what the recorder keeps: a client that
// reads slowly gets the file as it stood at its cut while the session ticks on between pieces,
// and clients that read nothing cost the server a piece each, never a copy of the file.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/serve/raw_http.h"
#include "tests/serve/running_server.h"

namespace host::serve {
namespace {

using namespace serve_tests;
using namespace std::chrono_literals;

constexpr std::size_t kPiece = 64 * 1024;  // what the server writes at a time

std::string get(const std::string& path, int port) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

// A header field of a raw response, empty if absent.
std::string header(const std::string& response, const std::string& name) {
    std::size_t at = response.find("\r\n" + name + ": ");
    if (at == std::string::npos || at > response.find("\r\n\r\n")) return {};
    at += name.size() + 4;
    return response.substr(at, response.find("\r\n", at) - at);
}

// Ticks with the radio held until the expected output passes `bytes`; returns the last tick.
uint64_t record_at_least(PanelServer& server, std::size_t bytes) {
    server.session().mouse().press(0, kRadioOn.x, kRadioOn.y);
    while (server.session().recording().status().expected_bytes < bytes && !server.session().recording().status().stopped) server.tick();
    server.session().mouse().release(0, kRadioOn.x, kRadioOn.y);
    return server.session().recording().status().frames;
}

// Small socket buffers on both sides: the server cannot run far ahead of a slow reader, so
// most pieces are made after ticks the download itself waited through. A stalled write waits
// longer than any test here, unless a test cuts it short.
ServeOptions small_buffers() {
    ServeOptions options = patient_limits();
    options.limits.send_buffer_bytes = 16 * 1024;
    return options;
}
constexpr int kReceiveBuffer = 4096;

TEST(RecordingDownload, ASlowReaderGetsTheFileAtItsCutWhileTheSessionTicksOn) {
    RunningServer live(small_buffers());
    const uint64_t cut = record_at_least(*live.server, 6 * kPiece);
    for (const char* file : {"script", "expected"}) {
        SCOPED_TRACE(file);
        const bool script = file == std::string("script");
        RawClient slow(live.port, kReceiveBuffer);
        ASSERT_TRUE(slow.connected());
        slow.send(get(std::string("/api/recording/") + file + "?ticks=" + std::to_string(cut), live.port));
        std::string got = slow.read_until("\r\n\r\n", kPatience);
        ASSERT_EQ(status_of(got), 200) << got;
        const std::size_t length = std::stoull(header(got, "Content-Length"));
        uint64_t ticks = 0;
        for (std::size_t before = got.size(); body_of(got).size() < length; before = got.size()) {
            live.server->tick();
            ++ticks;
            got = slow.read_some(kReceiveBuffer, kPatience);
            if (got.size() == before) break;  // nothing more came
        }
        PanelSession& session = live.server->session();
        const std::string want = script ? session.recording().script(cut) : session.recording().expected(cut);
        EXPECT_EQ(length, want.size());
        EXPECT_TRUE(body_of(got) == want) << "the download differs from the file at tick " << cut;
        EXPECT_EQ(header(got, "Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(header(got, "Content-Disposition"),
                  std::string("attachment; filename=\"session.") + (script ? "txt" : "expected") + "\"");
        if (!script) {
            EXPECT_GT(length, 4 * kPiece) << "a download of many pieces";
            EXPECT_GT(ticks, length / kReceiveBuffer / 2) << "the session ticked on between the pieces";
            EXPECT_TRUE(session.recording().expected() != want) << "the recording went on past the cut";
        }
    }
}

// A Range header on a download: a part from the edges in, and past the end a 416 that says the
// file's size in the one form a client reads (`bytes */SIZE`).
struct RangeCase {
    const char* name;
    std::function<std::string(std::size_t)> range;  // the header's value for a file of SIZE bytes
    int status;
    std::function<std::string(std::size_t)> content_range;
    std::size_t first = 0, length = 0;  // of the part, for a 206; `first` may count from the end
    bool from_end = false;
};

void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }

std::string n(std::size_t v) { return std::to_string(v); }

class RecordingRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RecordingRange, IsThePartAskedOrA416WithTheSize) {
    const RangeCase& c = GetParam();
    RunningServer live(patient_limits());
    const uint64_t cut = record_at_least(*live.server, 2000);
    const std::string want = live.server->session().recording().expected(cut);
    const std::size_t size = want.size();
    ASSERT_GT(size, 100u);
    RawClient client(live.port);
    ASSERT_TRUE(client.connected());
    client.send("GET /api/recording/expected?ticks=" + n(cut) + " HTTP/1.1\r\nHost: 127.0.0.1:" + n(live.port) +
                "\r\nRange: " + c.range(size) + "\r\nConnection: close\r\n\r\n");
    std::string got = client.read_all(kPatience);
    ASSERT_EQ(status_of(got), c.status) << got;
    EXPECT_EQ(header(got, "Content-Range"), c.content_range(size)) << got;
    std::size_t ranges = 0;
    for (std::size_t at = got.find("\r\nContent-Range:"); at < got.find("\r\n\r\n"); at = got.find("\r\nContent-Range:", at + 1))
        ++ranges;
    EXPECT_EQ(ranges, c.content_range(size).empty() ? 0u : 1u) << "one Content-Range field at most\n" << got;
    if (c.status == 206) {
        const std::size_t first = c.from_end ? size - c.first : c.first;
        const std::size_t length = c.length ? c.length : size - first;
        EXPECT_EQ(header(got, "Content-Length"), n(length));
        EXPECT_TRUE(body_of(got) == want.substr(first, length)) << "not the part asked for";
    } else {
        EXPECT_EQ(body_of(got).find(want.substr(0, 20)), std::string::npos) << "no part of the file with a 416";
    }
    // The server goes on, the whole file without a Range header.
    httplib::Client after("127.0.0.1", live.port);
    after.set_read_timeout(kPatience);
    auto whole = after.Get(("/api/recording/expected?ticks=" + n(cut)).c_str());
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->body == want);
}

std::string unsatisfied(std::size_t size) { return "bytes */" + n(size); }

INSTANTIATE_TEST_SUITE_P(Table, RecordingRange, ::testing::Values(
    RangeCase{"FirstBytes", [](std::size_t) { return std::string("bytes=0-9"); }, 206,
              [](std::size_t s) { return "bytes 0-9/" + n(s); }, 0, 10},
    RangeCase{"FromAnOffset", [](std::size_t) { return std::string("bytes=5-"); }, 206,
              [](std::size_t s) { return "bytes 5-" + n(s - 1) + "/" + n(s); }, 5},
    RangeCase{"LastByteOnly", [](std::size_t s) { return "bytes=" + n(s - 1) + "-" + n(s - 1); }, 206,
              [](std::size_t s) { return "bytes " + n(s - 1) + "-" + n(s - 1) + "/" + n(s); }, 1, 1, true},
    RangeCase{"ASuffix", [](std::size_t) { return std::string("bytes=-7"); }, 206,
              [](std::size_t s) { return "bytes " + n(s - 7) + "-" + n(s - 1) + "/" + n(s); }, 7, 7, true},
    RangeCase{"TheWholeSuffix", [](std::size_t s) { return "bytes=-" + n(s); }, 206,
              [](std::size_t s) { return "bytes 0-" + n(s - 1) + "/" + n(s); }, 0},
    RangeCase{"StartingAtTheEnd", [](std::size_t s) { return "bytes=" + n(s) + "-"; }, 416, unsatisfied},
    RangeCase{"StartingFarPastTheEnd", [](std::size_t s) { return "bytes=" + n(s * 30) + "-"; }, 416, unsatisfied},
    RangeCase{"EndingAtTheEnd", [](std::size_t s) { return "bytes=0-" + n(s); }, 416, unsatisfied},
    RangeCase{"ASuffixLongerThanTheFile", [](std::size_t s) { return "bytes=-" + n(s + 1); }, 416, unsatisfied},
    // Refused by httplib before any route, so no size is known: none is made up.
    RangeCase{"BackwardsRange", [](std::size_t) { return std::string("bytes=9-3"); }, 416,
              [](std::size_t) { return std::string(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingDownload, ClientsThatDoNotReadHoldAPieceEachNotTheFile) {
    ServeOptions options = small_buffers();
    // Then a stalled answer is let go: short, but far longer than a busy machine takes to take
    // in all the clients, so that they are all open at once first.
    options.limits.write_time = std::chrono::seconds(2);
    RunningServer live(options);
    record_at_least(*live.server, 8 * kPiece);
    const std::size_t size = live.server->session().recording().expected().size();
    const std::size_t clients = 3;
    // What one answer may hold back in the server: one write's worth and a piece beyond it.
    const std::size_t bound = clients * (options.limits.held_answer_bytes + kPiece);
    ASSERT_GT(size, bound) << "the file must not fit under the bound";
    std::vector<std::unique_ptr<RawClient>> idle;
    for (std::size_t i = 0; i < clients; ++i) {
        idle.push_back(std::make_unique<RawClient>(live.port, kReceiveBuffer));
        idle.back()->send(get("/api/recording/expected", live.port));
    }
    // Each answer stalls once the socket buffers are full; the write time lets it go.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    auto wait_for = [&](auto done) {
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            live.server->tick();
            std::this_thread::sleep_for(10ms);
        }
    };
    wait_for([&] { return live.server->open_connections() == clients; });
    ASSERT_EQ(live.server->open_connections(), clients) << "the server never took in every client";
    wait_for([&] { return live.server->open_connections() == 0; });
    EXPECT_EQ(live.server->open_connections(), 0u) << "answers nobody reads are never let go";
    EXPECT_LE(live.server->peak_held_bytes(), bound);
    for (auto& client : idle) EXPECT_LT(body_of(client->read_all(kPatience)).size(), size) << "cut off, not served whole";
    // The server still answers, with the whole file.
    httplib::Client after("127.0.0.1", live.port);
    after.set_read_timeout(kPatience);
    auto whole = after.Get("/api/recording/expected");
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->body == live.server->session().recording().expected());
    EXPECT_LE(live.server->peak_held_bytes(), bound);
}

}  // namespace
}  // namespace host::serve
