/*
 * Holds waiting connections on one epoll thread and moves each through its phases until its
 * request is whole, then passes it to `ready_`. Other threads touch only `inbox_` and `stopped_`,
 * under the mutex, and write to `notify_` to wake the loop; `waiting_` needs no lock because only
 * the loop thread uses it. Each round places the connections handed in, evicts those past the
 * bound, sleeps until an event or the nearest deadline, serves the ready sockets and then expires
 * what is overdue.
 */
#include "host/serve/connection_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace host::serve {
namespace {

using clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Negative, so they cannot clash with the real descriptors that share the same epoll field.
constexpr int kStopTag = -1, kNotifyTag = -2;

}  // namespace

// `limits` and `open` are kept as references and must outlive the loop. The thread starts last,
// once everything it uses is set up; a negative `stop_fd` is simply not watched.
ConnectionLoop::ConnectionLoop(const HttpLimits& limits, int stop_fd, const std::atomic<std::size_t>& open, Ready ready)
    : limits_(limits), stop_fd_(stop_fd), open_(open), ready_(std::move(ready)) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    notify_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event stop{EPOLLIN, {.fd = kStopTag}}, notify{EPOLLIN, {.fd = kNotifyTag}};
    if (epoll_ < 0 || notify_ < 0 || (stop_fd_ >= 0 && ::epoll_ctl(epoll_, EPOLL_CTL_ADD, stop_fd_, &stop) != 0) ||
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, notify_, &notify) != 0) {
        stopped_ = true;  // every connection handed in is closed: the server answers nothing
        return;
    }
    thread_ = std::thread([this] { run(); });
}

ConnectionLoop::~ConnectionLoop() {
    // Joins the thread first, since run() uses both descriptors until it ends.
    stop();
    for (int fd : {epoll_, notify_})
        if (fd >= 0) ::close(fd);
}

void ConnectionLoop::adopt(std::unique_ptr<Connection> conn, bool fresh) {
    std::unique_lock lock(mutex_);
    if (stopped_) {
        // Unlocked first, so the connection is destroyed outside the mutex.
        lock.unlock();
        conn.reset();
        return;
    }
    inbox_.emplace_back(std::move(conn), fresh);
    std::uint64_t one = 1;
    // The eventfd adds up its writes, so several connections handed in before the loop wakes need
    // only one read.
    [[maybe_unused]] ssize_t n = ::write(notify_, &one, sizeof one);
}

// May be called again, as the thread is joined only once. It must not be called from `ready_`,
// which runs on the very thread being joined.
void ConnectionLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        std::uint64_t one = 1;
        if (notify_ >= 0 && ::write(notify_, &one, sizeof one) < 0) {
            // the counter is full: the thread is awake anyway
        }
    }
    if (thread_.joinable()) thread_.join();
}

void ConnectionLoop::run() {
    std::vector<epoll_event> events(64);
    for (;;) {
        std::vector<std::pair<std::unique_ptr<Connection>, bool>> handed;
        bool stopping = false;
        {
            std::lock_guard lock(mutex_);
            // Swapping empties the inbox under a short lock. Placing happens after it is released,
            // so `ready_` can call adopt() without deadlock.
            handed.swap(inbox_);
            stopping = stopped_;
        }
        if (stopping) break;
        for (auto& [conn, fresh] : handed) place(std::move(conn), fresh);
        evict();
        int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeout_ms());
        // An interrupted wait leaves n at -1: the event loop below is skipped and deadlines are
        // still checked.
        if (n < 0 && errno != EINTR) break;
        bool stop_seen = false;
        for (int i = 0; i < n; ++i) {
            int fd = events[i].data.fd;
            if (fd == kStopTag) stop_seen = true;
            else if (fd == kNotifyTag) {
                // Reading resets the counter; left unread, it would make every later epoll_wait
                // return at once.
                std::uint64_t count;
                [[maybe_unused]] ssize_t r = ::read(notify_, &count, sizeof count);
            } else on_readable(fd);
        }
        if (stop_seen) break;
        expire(clock::now());
    }
    std::lock_guard lock(mutex_);
    // Set here too because the loop can end without stop(); from now on adopt() closes connections
    // instead of queueing them for a thread that is gone.
    stopped_ = true;
    waiting_.clear();
    inbox_.clear();
}

void ConnectionLoop::place(std::unique_ptr<Connection> conn, bool fresh) {
    int fd = conn->socket();
    // A kept-alive connection with the next request's first bytes in already is under way.
    bool begun = fresh || conn->buffered() > 0;
    auto deadline = clock::now() + (begun ? limits_.head_time : limits_.keep_alive);
    waiting_[fd] = Waiting{std::move(conn), begun ? Phase::head : Phase::idle, deadline};
    epoll_event e{EPOLLIN | EPOLLRDHUP, {.fd = fd}};
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) != 0) {
        waiting_.erase(fd);
        return;
    }
    // Needed at once, since bytes already in the buffer raise no epoll event and the request may
    // be complete.
    advance(fd);
}

void ConnectionLoop::on_readable(int fd) {
    auto it = waiting_.find(fd);
    if (it == waiting_.end()) return;
    Waiting& w = it->second;
    if (w.phase == Phase::draining) {
        char sink[4096];
        ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        // Ends when the client closes, on an error, or once the drain limit is reached.
        if (n <= 0 || (w.drained += static_cast<std::size_t>(n)) >= limits::kHttpRefusalDrainBytes) close(fd);
        return;
    }
    std::size_t before = w.conn->buffered();
    if (!w.conn->receive_now()) return close(fd);
    // Only the first bytes after idling start the head's clock, so a client trickling bytes cannot
    // push its deadline back.
    if (w.phase == Phase::idle && w.conn->buffered() > before) {
        w.phase = Phase::head;
        w.deadline = clock::now() + limits_.head_time;
    }
    advance(fd);
}

// Falls through from head to body, so a request already complete is handed on in the same call. A
// head ending at 120 with a body of 30 waits for 150 buffered bytes.
void ConnectionLoop::advance(int fd) {
    Waiting& w = waiting_.at(fd);
    if (w.phase == Phase::idle || w.phase == Phase::draining) return;
    if (w.phase == Phase::head) {
        std::size_t end = w.conn->head_end();
        if (end == std::string::npos) {
            if (w.conn->buffered() > limits_.head_bytes) refuse(w, 431, "request head too large");
            return;
        }
        HeadVerdict verdict = check_head(w.conn->head(), limits_);
        if (verdict.status != 0) return refuse(w, verdict.status, verdict.reason);
        w.phase = Phase::body;
        w.request_bytes = end + verdict.body;
        w.deadline = clock::now() + limits_.body_time;
    }
    if (w.conn->buffered() < w.request_bytes) return;
    // Moved out before the erase, which would otherwise destroy the connection; `w` is invalid
    // after it. The socket leaves epoll first, so this loop no longer watches it once `ready_` has
    // it.
    std::unique_ptr<Connection> conn = std::move(w.conn);
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    waiting_.erase(fd);
    ready_(std::move(conn));
}

// The entry stays in `waiting_` to drain: closing a socket with unread input can reset the
// connection and lose the answer before the client reads it.
void ConnectionLoop::refuse(Waiting& w, int status, const std::string& reason) {
    w.conn->send_refusal({status, reason});
    w.phase = Phase::draining;
    w.deadline = clock::now() + milliseconds(limits::kHttpRefusalDrainMs);
}

void ConnectionLoop::expire(clock::time_point now) {
    // Collected first, because close() erases from the map being walked.
    std::vector<int> due;
    for (auto& [fd, w] : waiting_)
        if (w.deadline <= now) due.push_back(fd);
    for (int fd : due) {
        Waiting& w = waiting_.at(fd);
        // A connection that never began a request is let go without a word.
        if (w.phase == Phase::head && w.conn->buffered() > 0) refuse(w, 408, "request head not complete in time");
        else if (w.phase == Phase::body) refuse(w, 408, "request body not complete in time");
        else close(fd);
    }
}

void ConnectionLoop::evict() {
    // Also ends when nothing waits here, since connections being served are out of reach: with 103
    // open, a bound of 100 and two waiting, both go and the loop stops.
    while (open_ > limits_.connections && !waiting_.empty()) {
        auto first = std::min_element(waiting_.begin(), waiting_.end(),
                                      [](const auto& a, const auto& b) { return a.second.deadline < b.second.deadline; });
        close(first->first);
    }
}

void ConnectionLoop::close(int fd) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    waiting_.erase(fd);  // the connection closes its socket
}

int ConnectionLoop::timeout_ms() const {
    if (waiting_.empty()) return -1;
    auto first = std::min_element(waiting_.begin(), waiting_.end(),
                                  [](const auto& a, const auto& b) { return a.second.deadline < b.second.deadline; })
                     ->second.deadline;
    // The cast drops fractions, so 2.7 ms becomes 2 and then 3; without the + 1 the wait could end
    // just short of the deadline and spin. Overdue deadlines clamp to 0, and the cap of one day
    // fits an int.
    auto left = std::chrono::duration_cast<milliseconds>(first - clock::now()).count() + 1;
    return static_cast<int>(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
}

}  // namespace host::serve
