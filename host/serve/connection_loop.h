// The connections waiting for a request, all on one thread: a new one until its head and body
// are in, a kept-alive one between its requests, a refused one while the client's last bytes
// are dropped. A client that sends slowly (or never) costs a socket here and no request
// thread, so a few hundred of them cannot keep a page's requests waiting; each still has its
// deadline, and past the connection bound the one nearest its deadline is let go.
//
// Waiting is epoll on the sockets, the server's stop pipe and a wake-up for connections handed
// in, with the nearest deadline as its timeout; with nothing waiting the thread sleeps until
// a connection comes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/serve/http_connection.h"

namespace host::serve {

class ConnectionLoop {
public:
    // `ready` takes each connection whose request is whole in its buffer; `open` counts every
    // connection of the server, here or being served; `stop_fd` is readable once it stops.
    using Ready = std::function<void(std::unique_ptr<Connection>)>;
    ConnectionLoop(const HttpLimits& limits, int stop_fd, const std::atomic<std::size_t>& open, Ready ready);
    ~ConnectionLoop();
    ConnectionLoop(const ConnectionLoop&) = delete;
    ConnectionLoop& operator=(const ConnectionLoop&) = delete;

    // Waits on `conn` for its next request: `fresh`, just accepted (its head's time runs from
    // now), or kept alive after an answer. After stop() the connection is closed.
    void adopt(std::unique_ptr<Connection> conn, bool fresh);
    // Closes every waiting connection and ends the thread.
    void stop();

private:
    enum class Phase { idle, head, body, draining };
    struct Waiting {
        std::unique_ptr<Connection> conn;
        Phase phase;
        std::chrono::steady_clock::time_point deadline;
        std::size_t request_bytes = 0;  // head and body, once the head is in
        std::size_t drained = 0;
    };
    void run();
    void place(std::unique_ptr<Connection> conn, bool fresh);
    void on_readable(int fd);
    // Looks at what a connection holds: hands a whole request on, refuses a bad head.
    void advance(int fd);
    void refuse(Waiting& w, int status, const std::string& reason);
    void expire(std::chrono::steady_clock::time_point now);
    void evict();
    void close(int fd);
    int timeout_ms() const;

    const HttpLimits& limits_;
    const int stop_fd_;
    const std::atomic<std::size_t>& open_;
    Ready ready_;
    int epoll_ = -1, notify_ = -1;  // notify_: an eventfd, written when a connection is handed in
    std::unordered_map<int, Waiting> waiting_;  // by socket; the loop thread's alone

    std::mutex mutex_;
    std::vector<std::pair<std::unique_ptr<Connection>, bool>> inbox_;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace host::serve
