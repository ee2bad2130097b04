/*
 * Drives a loopback TCP connection by hand and reads the kernel's view of sockets held by this
 * same process. Received bytes gather in pending_, which no read clears, so each read returns
 * everything so far and a later one carries on from there. Failures raise no error: a failed
 * connect leaves fd_ at -1, and reads return what they already hold.
 */
#include "tests/serve/raw_http.h"

#include <arpa/inet.h>
#include <linux/tcp.h>  // tcp_info with its data segment count, which netinet/tcp.h lacks
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

namespace serve_tests {

using clock = std::chrono::steady_clock;

RawClient::RawClient(int port, int receive_buffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connect, since the window scaling offered in the handshake depends on the buffer
    // size.
    if (fd_ >= 0 && receive_buffer > 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawClient::~RawClient() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t RawClient::send(const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, 2000) <= 0 || (p.revents & (POLLERR | POLLHUP))) break;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; SIGPIPE would end the
        // whole test process.
        ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    return sent;
}

std::string RawClient::read_until(const std::string& needle, std::chrono::milliseconds limit) {
    auto end = clock::now() + limit;
    // Searches all of pending_, so a needle split across two receives is found, and one already
    // held returns without touching the socket.
    while (pending_.find(needle) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buf[8192];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) break;
        pending_.append(buf, static_cast<std::size_t>(n));
    }
    return pending_;
}

std::string RawClient::read_some(std::size_t max, std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return pending_;
    std::string buf(max, '\0');
    ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
    if (n > 0) pending_.append(buf, 0, static_cast<std::size_t>(n));
    return pending_;
}

std::string RawClient::read_all(std::chrono::milliseconds limit) {
    // The explicit length keeps the leading NUL: 1 + 5 + 1 = 7 bytes. Without it the needle would
    // be empty and match at once.
    return read_until(std::string("\0never\0", 7), limit);
}

bool RawClient::closed_within(std::chrono::milliseconds limit) {
    auto end = clock::now() + limit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char buf[8192];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // An orderly close (0) and a reset (-1) both count as closed.
        if (n <= 0) return true;
        // Data sent ahead of the close has to be drained before the close shows; it is kept for
        // later reads.
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

std::vector<ServerEnd> server_ends(int port) {
    std::vector<ServerEnd> ends;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::stoi(entry.path().filename().string());
        sockaddr_in local{}, peer{};
        socklen_t local_size = sizeof local, peer_size = sizeof peer;
        // Matching the local port picks the server's ends, as a client's end has `port` as its
        // peer; descriptors that aren't sockets fail here too.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 || local.sin_family != AF_INET ||
            ntohs(local.sin_port) != port)
            continue;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) continue;  // listening
        int nodelay = 0;
        socklen_t nodelay_size = sizeof nodelay;
        tcp_info info{};
        socklen_t info_size = sizeof info;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, &nodelay_size) != 0 ||
            ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &info_size) != 0)
            continue;
        // The kernel's count includes retransmissions: 12 segments out with 2 resent gives 10.
        ends.push_back({nodelay != 0, info.tcpi_data_segs_out - info.tcpi_total_retrans});
    }
    return ends;
}

int status_of(const std::string& response) {
    // The prefix is 9 characters and the code 3, hence 12: "HTTP/1.1 200 OK" gives 200.
    if (response.rfind("HTTP/1.1 ", 0) != 0 || response.size() < 12) return 0;
    return std::stoi(response.substr(9, 3));
}

std::string body_of(const std::string& response) {
    std::size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

}  // namespace serve_tests
