/*
 * Moves bytes between a client's socket and two string buffers. Received bytes are appended to in_
 * and read() hands them out by advancing in_pos_, so several requests can sit in the buffer back
 * to back. Answers gather in out_ and leave through flush() and send_all(); whoever writes must
 * flush after the last write, since the destructor discards what is left. The held-bytes count and
 * the open count are shared with the server, so each addition here needs its matching drop.
 */
#include "host/serve/http_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/base/printable.h"

namespace host::serve {
namespace {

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

}  // namespace

Connection::Connection(int sock, int wake, const HttpLimits& limits, GuardedServer::Held& held,
                       std::atomic<std::size_t>& open)
    : sock_(sock), wake_(wake), limits_(limits), held_(held), open_(open) {
    ++open_;
}

Connection::~Connection() {
    // Answer bytes never flushed still count as held, so they are taken off here.
    held_.drop(out_.size());
    ::shutdown(sock_, SHUT_RDWR);
    ::close(sock_);
    --open_;
}

// Takes at most 4096 bytes a call. An empty socket (EAGAIN) counts as success; recv returning 0
// means the client closed.
bool Connection::receive_now() {
    char buf[4096];
    ssize_t n = ::recv(sock_, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    if (n <= 0) return false;
    // The buffer is reset only when fully consumed, as unread bytes must stay ahead of the new
    // ones.
    if (in_pos_ == in_.size()) in_.clear(), in_pos_ = 0;
    in_.append(buf, static_cast<std::size_t>(n));
    return true;
}

std::size_t Connection::head_end() const {
    std::size_t end = in_.find("\r\n\r\n", in_pos_);
    // Relative to in_pos_, as head() expects: with in_pos_ 10 and the blank line found at 50, the
    // result is 44.
    return end == std::string::npos ? end : end + 4 - in_pos_;
}

void Connection::send_refusal(const HeadVerdict& v) {
    std::string line = error_line(v.reason) + "\n";
    std::string reply = "HTTP/1.1 " + std::to_string(v.status) + " " + reason_phrase(v.status) +
                        "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(line.size()) +
                        "\r\nConnection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n\r\n" +
                        line;
    // A fresh socket's buffer takes a few hundred bytes at once; a client that has filled it
    // with unread answers loses this one.
    [[maybe_unused]] ssize_t n = ::send(sock_, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(sock_, SHUT_WR);
    // Dropping the input keeps the refused request's remains from being taken for another request.
    in_.clear();
    in_pos_ = 0;
}

bool Connection::flush() {
    bool ok = send_all(out_.data(), out_.size());
    // Dropped even when sending failed, because out_ is cleared either way.
    held_.drop(out_.size());
    out_.clear();
    return ok;
}

bool Connection::is_readable() const {
    return in_pos_ < in_.size() || poll_socket(POLLIN, static_cast<int>(limits_.body_time.count())) == Ready::data;
}

bool Connection::is_writable() const {
    pollfd p{sock_, POLLOUT | POLLRDHUP, 0};
    int n = ::poll(&p, 1, static_cast<int>(limits_.write_time.count()));
    if (n <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    // A stream's client never sends after its request: input now means it hung up.
    if (streaming_ && (p.revents & POLLRDHUP)) return false;
    return (p.revents & POLLOUT) != 0;
}

ssize_t Connection::read(char* ptr, std::size_t size) {
    if (in_pos_ == in_.size()) {
        // Timeout, server stop and a closed client all end as -1.
        if (!is_readable() || !receive()) return -1;
    }
    std::size_t n = std::min(size, in_.size() - in_pos_);
    std::copy_n(in_.data() + in_pos_, n, ptr);
    in_pos_ += n;
    if (in_pos_ == in_.size()) in_.clear(), in_pos_ = 0;
    return static_cast<ssize_t>(n);
}

ssize_t Connection::write(const char* ptr, std::size_t size) {
    if (!streaming_) {
        out_.append(ptr, size);
        held_.add(size);
        // A long answer leaves in portions, which bounds what one connection holds; the size
        // returned before that means buffered, not sent.
        if (out_.size() >= limits_.held_answer_bytes && !flush()) return -1;
        return static_cast<ssize_t>(size);
    }
    // Anything still buffered goes first, to keep the bytes in order.
    if (!flush() || !send_all(ptr, size)) return -1;
    return static_cast<ssize_t>(size);
}

Connection::Ready Connection::poll_socket(short events, int timeout_ms) const {
    pollfd p[2] = {{sock_, events, 0}, {wake_, POLLIN, 0}};
    int n = ::poll(p, 2, timeout_ms);
    if (n < 0 && errno == EINTR) return Ready::silent;
    // Checked before the socket, so a stop wins over waiting data. The wake byte is left unread
    // and therefore wakes the other connections too.
    if (p[1].revents != 0) return Ready::stopped;
    return n > 0 && p[0].revents != 0 ? Ready::data : Ready::silent;
}

bool Connection::receive() {
    char buf[4096];
    ssize_t n = ::recv(sock_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    if (in_pos_ == in_.size()) in_.clear(), in_pos_ = 0;
    in_.append(buf, static_cast<std::size_t>(n));
    return true;
}

bool Connection::send_all(const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(sock_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // The time limit applies to each wait for buffer space, not to the whole send, so a
            // slow client that keeps reading is not cut off.
            if (poll_socket(POLLOUT, static_cast<int>(limits_.write_time.count())) != Ready::data) return false;
            continue;
        }
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void Connection::address(bool local, std::string& ip, int& port) const {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    int rc = local ? ::getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &len)
                   : ::getpeername(sock_, reinterpret_cast<sockaddr*>(&a), &len);
    // On failure or another address family the caller gets an empty ip and port 0.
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

}  // namespace host::serve
