// The HTTP server's bounds, for every connection before any handler runs: a request head must
// arrive whole, small and soon; bodies are small, announced by Content-Length and never on GET;
// idle and slow connections are let go; each response leaves in one write with Nagle off; and
// a port already in use is an error, not shared.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

#include <sys/socket.h>

namespace host::serve {

struct HttpLimits {
    std::size_t head_bytes = 16 * 1024;  // request line and header fields together
    std::size_t header_fields = 64;
    std::size_t body_bytes = 4096;
    std::chrono::milliseconds head_time{5000};  // from the first wait to the blank line
    std::chrono::milliseconds body_time{5000};  // each read of a body
    std::chrono::milliseconds keep_alive{3000}; // an idle kept-alive connection
    std::chrono::milliseconds write_time{5000}; // each write
    std::size_t requests_per_connection = 1000;
    // An answer is held back to leave in one write up to this size; a longer one (an event
    // stream asked for without its Accept header) goes out as it grows.
    std::size_t held_answer_bytes = 64 * 1024;
    // What the kernel may hold of answers on each connection; 0: the system's own, which grows
    // to megabytes for a client that reads slowly.
    int send_buffer_bytes = 0;
    // Worker threads, made as connections need them; each open connection (event streams too)
    // takes one. While more than half are busy, kept-alive connections are closed after each
    // response instead of waiting.
    std::size_t workers = 64;
    // Event streams open at once, each holding a worker for as long as its page is open: a
    // dozen tabs and a few scripts. Beyond them a page polls /api/state and asks again later.
    std::size_t event_streams = 16;
    // A stream asks its page every `stream_ping` to confirm it read that far; one left without
    // an answer for `stream_unread` is dropped, so a client that stops reading (or never
    // reads: the kernel buffers absorb megabytes first) frees its slot and its worker.
    std::chrono::milliseconds stream_ping{3000};
    std::chrono::milliseconds stream_unread{12000};
    // Connections the kernel queues before the server accepts them: a burst of pages each
    // asking for their files at once.
    int listen_backlog = SOMAXCONN;
};

// What a request head says about the body, or why it is refused.
struct HeadVerdict {
    int status = 0;  // 0: accepted
    std::string reason;
};

// Checks a complete request head (up to and including the blank line) against the limits.
HeadVerdict check_head(const std::string& head, const HttpLimits& limits);

class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(HttpLimits limits = {});
    ~GuardedServer() override;

    const HttpLimits& limits() const { return limits_; }
    // Binds `host`:`port` (0: any free port) and listens with the limits' backlog; returns the
    // port, or -1.
    int bind_and_listen(const std::string& host, int port);
    // Connections being served right now.
    std::size_t open_connections() const { return open_; }
    // Answer bytes held back in all connections, now and at most so far: what answers cost
    // the server beyond their handlers, however slowly clients read.
    std::size_t held_bytes() const { return held_.now; }
    std::size_t peak_held_bytes() const { return held_.peak; }

    struct Held {
        std::atomic<std::size_t> now{0}, peak{0};
        void add(std::size_t n);
        void drop(std::size_t n) { now -= n; }
    };
    // Ends waits on idle connections; then stop() returns promptly.
    void close_connections();

private:
    bool process_and_close_socket(socket_t sock) override;

    HttpLimits limits_;
    std::atomic<std::size_t> open_{0};
    Held held_;
    int wake_[2] = {-1, -1};  // a pipe: readable once the server stops
    std::atomic<int> bound_sock_{-1};  // the listening socket the library made, once bound
};

}  // namespace host::serve
