// The HTTP server's bounds, for every connection before any handler runs: a request head must
// arrive whole, small, soon and readable; bodies are small, announced by Content-Length and
// never on GET; idle and slow connections are let go, and while they wait they hold no request
// thread (connection_loop.h); each response leaves in one write with Nagle off; and a port
// already in use is an error, not shared.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include <sys/socket.h>

#include "host/limits.h"

namespace host::serve {

class Connection;
class ConnectionLoop;
class RequestThreads;

struct HttpLimits {
    std::size_t head_bytes = limits::kHttpHeadBytes;  // request line and header fields together
    std::size_t header_fields = limits::kHttpHeaderFields;
    std::size_t body_bytes = limits::kHttpBodyBytes;
    std::chrono::milliseconds head_time{limits::kHttpHeadMs};  // from the connection (or first byte) to the blank line
    std::chrono::milliseconds body_time{limits::kHttpBodyMs};  // from the blank line to the body's last byte
    std::chrono::milliseconds keep_alive{limits::kHttpKeepAliveMs};  // an idle kept-alive connection
    std::chrono::milliseconds write_time{limits::kHttpWriteMs};  // each write
    std::size_t requests_per_connection = limits::kHttpRequestsPerConnection;
    // Open at once, however many wait for their requests; while more than half are open,
    // kept-alive connections are closed after each response instead of waiting.
    std::size_t connections = limits::kHttpConnections;
    // An answer is held back to leave in one write up to this size; a longer one (an event
    // stream asked for without its Accept header) goes out as it grows.
    std::size_t held_answer_bytes = 64 * 1024;
    // What the kernel may hold of answers on each connection; 0: the system's own, which grows
    // to megabytes for a client that reads slowly.
    int send_buffer_bytes = 0;
    // Threads for requests whose head and body are in, made as they are needed; an event
    // stream holds one while it is open. Waiting for a request takes none.
    std::size_t workers = limits::kHttpRequestThreads;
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
    std::size_t body = 0;  // bytes of body announced, when accepted
};

// Checks a complete request head (up to and including the blank line) against the limits: a
// request line and fields httplib reads as they are, and a body it may wait for.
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
    // Hands the accepted socket to the connection loop, which reads its request.
    bool process_and_close_socket(socket_t sock) override;
    // On a request thread: answers the whole request in `conn`, then hands a kept-alive
    // connection back to the loop.
    void serve(std::unique_ptr<Connection> conn);
    // Closes the waiting connections and ends the request threads once their answers are out.
    void end_connections();

    HttpLimits limits_;
    std::atomic<std::size_t> open_{0};
    Held held_;
    std::unique_ptr<RequestThreads> threads_;
    std::unique_ptr<ConnectionLoop> loop_;
    int wake_[2] = {-1, -1};  // a pipe: readable once the server stops
    std::atomic<int> bound_sock_{-1};  // the listening socket the library made, once bound
};

}  // namespace host::serve
