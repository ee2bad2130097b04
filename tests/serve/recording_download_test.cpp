// The recording's downloads leave in pieces taken from what the recorder keeps: a client that
// reads slowly gets the file as it stood at its cut while the session ticks on between pieces,
// and clients that read nothing cost the server a piece each, never a copy of the file.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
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
