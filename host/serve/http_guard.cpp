#include "host/serve/http_guard.h"

#include "host/base/ascii_case.h"
#include "host/serve/request_threads.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <optional>

namespace host::serve {
namespace {

// The shared library compresses with brotli whenever a client takes it, at brotli's slowest
// quality: about 9 ms for a 10 KB state, where gzip takes under 1 ms. So answers go out in
// gzip, or as they are, whatever else the client offers.
void offer_gzip_only(httplib::Request& req) {
    bool gzip = false;
    for (auto [it, end] = req.headers.equal_range("Accept-Encoding"); it != end; ++it)
        gzip = gzip || it->second.find("gzip") != std::string::npos;
    req.headers.erase("Accept-Encoding");
    if (gzip) req.headers.emplace("Accept-Encoding", "gzip");
}

using clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string trimmed(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

const char* reason_phrase(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 431: return "Request Header Fields Too Large";
        default: return "Error";
    }
}

int remaining_ms(clock::time_point deadline) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
}

// One client connection as httplib reads and writes it: the request head comes from a buffer
// this side filled and checked; a response collects until flush(), so it leaves in one write,
// unless the request asked for an event stream, whose writes go out as they come.
class Connection : public httplib::Stream {
public:
    Connection(int sock, int wake, const HttpLimits& limits, GuardedServer::Held& held)
        : sock_(sock), wake_(wake), limits_(limits), held_(held) {}
    ~Connection() { held_.drop(out_.size()); }

    enum class Ready { data, silent, stopped };
    // Waits for the next byte of a request until the deadline.
    Ready wait_for_data(clock::time_point deadline) {
        if (in_pos_ < in_.size()) return Ready::data;
        return poll_socket(POLLIN, remaining_ms(deadline));
    }

    // Reads up to the blank line that ends the head, within the limits and the deadline.
    HeadVerdict read_head(clock::time_point deadline) {
        for (;;) {
            std::size_t end = in_.find("\r\n\r\n", in_pos_);
            if (end != std::string::npos) {
                HeadVerdict v = check_head(in_.substr(in_pos_, end + 4 - in_pos_), limits_);
                return v;
            }
            if (in_.size() - in_pos_ > limits_.head_bytes) return {431, "request head too large"};
            Ready r = poll_socket(POLLIN, remaining_ms(deadline));
            if (r == Ready::stopped) return {503, "server stopping"};
            if (r == Ready::silent) return {408, "request head not complete in time"};
            if (!receive()) return {-1, "connection closed"};
        }
    }

    void set_streaming(bool on) { streaming_ = on; }
    bool streaming() const { return streaming_; }

    bool flush() {
        bool ok = send_all(out_.data(), out_.size());
        held_.drop(out_.size());
        out_.clear();
        return ok;
    }

    // Answers a refused head with one line and lets the connection go; what the client still
    // sends is read and dropped for a moment, so the answer is not lost to a reset.
    void refuse(const HeadVerdict& v) {
        if (v.status < 100) return;
        std::string line = v.reason + "\n";
        std::string reply = "HTTP/1.1 " + std::to_string(v.status) + " " + reason_phrase(v.status) +
                            "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                            std::to_string(line.size()) +
                            "\r\nConnection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n\r\n" +
                            line;
        if (!send_all(reply.data(), reply.size())) return;
        ::shutdown(sock_, SHUT_WR);
        auto deadline = clock::now() + milliseconds(200);
        char sink[4096];
        for (std::size_t drained = 0; drained < 256 * 1024;) {
            if (poll_socket(POLLIN, remaining_ms(deadline)) != Ready::data) break;
            ssize_t n = ::recv(sock_, sink, sizeof sink, 0);
            if (n <= 0) break;
            drained += static_cast<std::size_t>(n);
        }
    }

    bool is_readable() const override {
        return in_pos_ < in_.size() || poll_socket(POLLIN, static_cast<int>(limits_.body_time.count())) == Ready::data;
    }
    bool is_writable() const override {
        pollfd p{sock_, POLLOUT | POLLRDHUP, 0};
        int n = ::poll(&p, 1, static_cast<int>(limits_.write_time.count()));
        if (n <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
        // A stream's client never sends after its request: input now means it hung up.
        if (streaming_ && (p.revents & POLLRDHUP)) return false;
        return (p.revents & POLLOUT) != 0;
    }
    ssize_t read(char* ptr, std::size_t size) override {
        if (in_pos_ == in_.size()) {
            if (!is_readable() || !receive()) return -1;
        }
        std::size_t n = std::min(size, in_.size() - in_pos_);
        std::copy_n(in_.data() + in_pos_, n, ptr);
        in_pos_ += n;
        if (in_pos_ == in_.size()) in_.clear(), in_pos_ = 0;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, std::size_t size) override {
        if (!streaming_) {
            out_.append(ptr, size);
            held_.add(size);
            if (out_.size() >= limits_.held_answer_bytes && !flush()) return -1;
            return static_cast<ssize_t>(size);
        }
        if (!flush() || !send_all(ptr, size)) return -1;
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    Ready poll_socket(short events, int timeout_ms) const {
        pollfd p[2] = {{sock_, events, 0}, {wake_, POLLIN, 0}};
        int n = ::poll(p, 2, timeout_ms);
        if (n < 0 && errno == EINTR) return Ready::silent;
        if (p[1].revents != 0) return Ready::stopped;
        return n > 0 && p[0].revents != 0 ? Ready::data : Ready::silent;
    }
    bool receive() {
        char buf[4096];
        ssize_t n = ::recv(sock_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        if (in_pos_ == in_.size()) in_.clear(), in_pos_ = 0;
        in_.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    bool send_all(const char* data, std::size_t size) {
        while (size > 0) {
            ssize_t n = ::send(sock_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                if (poll_socket(POLLOUT, static_cast<int>(limits_.write_time.count())) != Ready::data) return false;
                continue;
            }
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    void address(bool local, std::string& ip, int& port) const {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        int rc = local ? ::getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &len)
                       : ::getpeername(sock_, reinterpret_cast<sockaddr*>(&a), &len);
        ip.clear();
        port = 0;
        if (rc != 0) return;
        char text[INET6_ADDRSTRLEN] = {};
        if (a.ss_family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
            inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        } else if (a.ss_family == AF_INET6) {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
            inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        }
        ip = text;
    }

    int sock_, wake_;
    const HttpLimits& limits_;
    std::string in_;
    std::size_t in_pos_ = 0;
    std::string out_;
    GuardedServer::Held& held_;
    bool streaming_ = false;
};

}  // namespace

HeadVerdict check_head(const std::string& head, const HttpLimits& limits) {
    if (head.size() > limits.head_bytes) return {431, "request head too large"};
    std::size_t line_end = head.find("\r\n");
    std::string request_line = head.substr(0, line_end);
    std::string method = request_line.substr(0, request_line.find(' '));
    std::size_t fields = 0;
    std::optional<std::string> length;
    bool transfer_encoding = false;
    for (std::size_t at = line_end + 2; at < head.size();) {
        std::size_t end = head.find("\r\n", at);
        if (end == at) break;  // the blank line
        std::string field = head.substr(at, end - at);
        at = end + 2;
        if (++fields > limits.header_fields) return {431, "too many header fields"};
        if (field[0] == ' ' || field[0] == '\t') return {400, "folded header fields are not accepted"};
        std::size_t colon = field.find(':');
        if (colon == std::string::npos) return {400, "malformed header field"};
        std::string name = ascii_lower(field.substr(0, colon)), value = trimmed(field.substr(colon + 1));
        if (name == "transfer-encoding") transfer_encoding = true;
        if (name == "content-length") {
            if (length && *length != value) return {400, "conflicting Content-Length fields"};
            length = value;
        }
    }
    bool bodyless = method == "GET" || method == "HEAD";
    if (transfer_encoding)
        return bodyless ? HeadVerdict{400, method + " requests carry no body"}
                        : HeadVerdict{411, "a request body needs a Content-Length (no chunked transfer)"};
    if (!length) return {};
    if (length->empty() || length->size() > 18 ||
        !std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {400, "malformed Content-Length"};
    unsigned long long bytes = std::stoull(*length);
    if (bodyless && bytes > 0) return {400, method + " requests carry no body"};
    if (bytes > limits.body_bytes)
        return {413, "request body too large (at most " + std::to_string(limits.body_bytes) + " bytes)"};
    return {};
}

void GuardedServer::Held::add(std::size_t n) {
    std::size_t total = now += n;
    for (std::size_t seen = peak; total > seen && !peak.compare_exchange_weak(seen, total);) {
    }
}

GuardedServer::GuardedServer(HttpLimits limits) : limits_(limits) {
    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    std::size_t workers = limits_.workers;
    new_task_queue = [workers] { return new RequestThreads(workers); };
    set_payload_max_length(limits_.body_bytes);
    set_tcp_nodelay(true);
    set_keep_alive_max_count(limits_.requests_per_connection);
    set_keep_alive_timeout(std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(limits_.keep_alive).count()));
    // Only SO_REUSEADDR (a restart while old connections linger): no SO_REUSEPORT, so a second
    // server on a port in use fails to bind instead of sharing it.
    set_socket_options([this](socket_t sock) {
        int one = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        bound_sock_ = sock;
    });
}

int GuardedServer::bind_and_listen(const std::string& host, int port) {
    int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    if (bound < 0) return -1;
    // The shared library listens with its compiled-in backlog of 5 whatever the header's macro
    // says, so a burst of clients overflows the queue and waits for SYN retries (1 s, 3 s, ...).
    // Listening again on the bound socket only sets the queue's length.
    if (bound_sock_ >= 0 && ::listen(bound_sock_, limits_.listen_backlog) != 0) return -1;
    return bound;
}

GuardedServer::~GuardedServer() {
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

void GuardedServer::close_connections() {
    if (wake_[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &byte, 1);
    }
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    ++open_;
    int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (limits_.send_buffer_bytes > 0)
        ::setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &limits_.send_buffer_bytes, sizeof limits_.send_buffer_bytes);
    bool ok = true;
    {
        Connection conn(sock, wake_[0], limits_, held_);
        auto deadline = clock::now() + limits_.head_time;
        for (std::size_t served = 0; served < limits_.requests_per_connection; ++served) {
            if (served > 0) deadline = clock::now() + limits_.keep_alive;
            if (conn.wait_for_data(deadline) != Connection::Ready::data) break;
            if (served > 0) deadline = clock::now() + limits_.head_time;
            HeadVerdict verdict = conn.read_head(deadline);
            if (verdict.status != 0) {
                conn.refuse(verdict);
                break;
            }
            // Crowded: this answer says "Connection: close", so the client does not reuse a
            // connection about to go away.
            bool crowded = open_ > limits_.workers / 2;
            bool last = crowded || served + 1 == limits_.requests_per_connection;
            bool closed = false;
            ok = process_request(conn, last, closed, [&conn](httplib::Request& req) {
                conn.set_streaming(req.get_header_value("Accept").find("text/event-stream") != std::string::npos);
                offer_gzip_only(req);
            });
            if (!conn.flush()) ok = false;
            if (!ok || closed || last || conn.streaming()) break;
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    --open_;
    return ok;
}

}  // namespace host::serve
