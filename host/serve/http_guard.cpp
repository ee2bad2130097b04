#include "host/serve/http_guard.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "host/base/ascii_case.h"
#include "host/base/printable.h"
#include "host/serve/connection_loop.h"
#include "host/serve/http_connection.h"
#include "host/serve/request_threads.h"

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

std::string trimmed(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool is_token_char(unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_token_char(static_cast<unsigned char>(c)); });
}

// Method, one space, a target of visible ASCII, one space, HTTP/1.0 or 1.1: a line httplib
// reads as it is. Anything else would be read as something it is not.
bool readable_request_line(std::string_view line) {
    std::size_t first = line.find(' '), second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos) return false;
    std::string_view method = line.substr(0, first), target = line.substr(first + 1, second - first - 1),
                     version = line.substr(second + 1);
    return is_token(method) && !target.empty() &&
           std::all_of(target.begin(), target.end(), [](char c) { return c > 0x20 && c < 0x7F; }) &&
           (version == "HTTP/1.1" || version == "HTTP/1.0");
}

// A field value: no control byte but the tab (bytes from 0x80 are the client's text).
bool readable_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7F;
    });
}

// The request threads take only whole requests, from the connection loop; what httplib hands
// its task queue, a freshly accepted socket, is given to the loop at once on the accepting
// thread. Its shutdown, when listening ends, ends the loop and the threads.
class HandOver : public httplib::TaskQueue {
public:
    explicit HandOver(std::function<void()> end) : end_(std::move(end)) {}
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { end_(); }

private:
    std::function<void()> end_;
};

}  // namespace

HeadVerdict check_head(const std::string& head, const HttpLimits& limits) {
    if (head.size() > limits.head_bytes) return {431, "request head too large"};
    std::size_t line_end = head.find("\r\n");
    std::string request_line = head.substr(0, line_end);
    if (!readable_request_line(request_line)) return {400, "malformed request line \"" + printable(request_line) + "\""};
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
        if (colon == std::string::npos || !is_token(std::string_view(field).substr(0, colon)) ||
            !readable_value(std::string_view(field).substr(colon + 1)))
            return {400, "malformed header field"};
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
    return {0, {}, static_cast<std::size_t>(bytes)};
}

void GuardedServer::Held::add(std::size_t n) {
    // The total comes from the addition itself; reading the counter again could include another
    // thread's change.
    std::size_t total = now += n;
    // A failed exchange reloads seen with the current peak. The loop ends when this total is
    // stored or another thread has recorded one at least as high.
    for (std::size_t seen = peak; total > seen && !peak.compare_exchange_weak(seen, total);) {
    }
}

GuardedServer::GuardedServer(HttpLimits limits) : limits_(limits) {
    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    threads_ = std::make_unique<RequestThreads>(limits_.workers);
    loop_ = std::make_unique<ConnectionLoop>(limits_, wake_[0], open_, [this](std::unique_ptr<Connection> conn) {
        Connection* whole = conn.release();  // a task is a copyable function
        threads_->enqueue([this, whole] { serve(std::unique_ptr<Connection>(whole)); });
    });
    new_task_queue = [this] { return new HandOver([this] { end_connections(); }); };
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
    end_connections();
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

// One byte wakes each waiting connection, because they poll the pipe without reading from it. It
// stays readable, so later waits end at once too and the server object cannot serve again.
void GuardedServer::close_connections() {
    if (wake_[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &byte, 1);
    }
}

void GuardedServer::end_connections() {
    loop_->stop();
    threads_->shutdown();  // each request under way is answered, then its connection closed
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (limits_.send_buffer_bytes > 0)
        ::setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &limits_.send_buffer_bytes, sizeof limits_.send_buffer_bytes);
    loop_->adopt(std::make_unique<Connection>(sock, wake_[0], limits_, held_, open_), true);
    return true;
}

void GuardedServer::serve(std::unique_ptr<Connection> conn) {
    // Crowded: this answer says "Connection: close", so the client does not reuse a
    // connection about to go away.
    bool crowded = open_ > limits_.connections / 2;
    bool last = crowded || ++conn->served >= limits_.requests_per_connection;
    bool closed = false, read = false;
    bool ok = process_request(*conn, last, closed, [&conn, &read](httplib::Request& req) {
        read = true;
        conn->set_streaming(req.get_header_value("Accept").find("text/event-stream") != std::string::npos);
        offer_gzip_only(req);
    });
    if (!conn->flush()) ok = false;
    // Not read: httplib answered a head it could not read, and what follows it is no request.
    if (!ok || closed || last || !read || conn->streaming()) return;
    loop_->adopt(std::move(conn), false);
}

}  // namespace host::serve
