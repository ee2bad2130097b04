// Any bytes as what a client sends the live panel's server: the guarded server (its head
// bounds, then the request policy before routing, then the one JSON body reader) in this
// process on a loopback port. Whatever arrives is answered with an HTTP status line or not at
// all, and never with a 500: a refusal is the client's, not the server's fault.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/serve/http_guard.h"
#include "host/serve/refusal.h"
#include "host/serve/request_body.h"
#include "host/serve/request_policy.h"
#include "host/serve/route.h"
#include "tests/fuzz/targets/fuzz_check.h"

namespace {

using namespace host::serve;

void answer(httplib::Response& res, int status, const std::string& line) {
    res.status = status;
    res.set_content(line + "\n", "text/plain; charset=utf-8");
}

// Every field reader a route uses, each on its own: the body's refusals are the test's input.
void read_body(const httplib::Request& req, httplib::Response& res) {
    try {
        JsonBody body(req);
        (void)body.sender();
        for (auto read : {+[](const JsonBody& b) { (void)b.integer("x"); }, +[](const JsonBody& b) { (void)b.number("value"); },
                          +[](const JsonBody& b) { (void)b.boolean("on"); },
                          +[](const JsonBody& b) { b.only({"x", "y", "value", "on", "gauge"}); }}) {
            try {
                read(body);
            } catch (const Refusal&) {
            }
        }
        answer(res, 200, "read");
    } catch (const Refusal& r) {
        answer(res, 400, r.what());
    }
}

// The panel's own rows (method, path, what a POST may carry), each answered by the reader.
struct Server {
    GuardedServer http;
    // Host headers of the seeds name this port; the socket is bound wherever the system says.
    RequestPolicy policy{"127.0.0.1", {}, 8418};
    std::vector<const Route*> rows;
    int port = -1;

    static HttpLimits limits() {
        HttpLimits l;
        // The input is all there and the stream ends: no wait comes near these.
        l.head_time = l.body_time = l.keep_alive = l.write_time = std::chrono::milliseconds(2000);
        return l;
    }

    Server() : http(limits()) {
        for (auto table : {page_routes(), input_routes(), model_routes(), recording_routes()})
            for (const Route& r : table) rows.push_back(&r);
        http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            const Route* row = nullptr;
            for (const Route* r : rows)
                if (req.method == "POST" && r->method == Route::Method::post && req.path == r->path) row = r;
            RequestPolicy::Verdict v = policy.admit(req, row);
            if (v.status == 0) return httplib::Server::HandlerResponse::Unhandled;
            answer(res, v.status, v.reason);
            return httplib::Server::HandlerResponse::Handled;
        });
        for (const Route* r : rows) {
            if (r->method == Route::Method::get) http.Get(r->path, [](const httplib::Request&, httplib::Response& res) { answer(res, 200, "page"); });
            else http.Post(r->path, read_body);
        }
        http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            answer(res, 500, "internal error");
        });
        port = http.bind_and_listen("127.0.0.1", 0);
        FUZZ_CHECK(port > 0);
        std::thread([this] { http.listen_after_bind(); }).detach();
        while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

Server* g_server = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_server = new Server;  // lives as long as the process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(sock >= 0);
    timeval bound{10, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(g_server->port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Each connection ends in TIME_WAIT on this side: from one address the ephemeral ports of a
    // long run would run out, so each comes from the next address of 127.1/16.
    static uint32_t next_from = 0;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F010000u + 1 + next_from++ % 65000);
    FUZZ_CHECK(::bind(sock, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0);
    // libFuzzer's timer signal interrupts a wait: a connect goes on without it, then is asked.
    int failed = ::connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 ? 0 : errno;
    if (failed == EINTR) {
        pollfd p{sock, POLLOUT, 0};
        while (::poll(&p, 1, 10000) < 0 && errno == EINTR) {
        }
        socklen_t length = sizeof failed;
        ::getsockopt(sock, SOL_SOCKET, SO_ERROR, &failed, &length);
    }
    if (failed != 0) {
        std::fprintf(stderr, "connect: %s\n", std::strerror(failed));
        FUZZ_CHECK(!"the server takes a connection");
    }
    // The server may refuse and close before it has read everything: that ends the sending.
    for (std::size_t done = 0; done < size;) {
        ssize_t n = ::send(sock, data + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::shutdown(sock, SHUT_WR);
    std::string reply;
    char buffer[4096];
    // A server that closes with input unread resets the connection, which may cut what it sent.
    bool reset = false;
    for (ssize_t n; (n = ::recv(sock, buffer, sizeof buffer, 0)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == ECONNRESET) {
            reset = true;
            break;
        }
        FUZZ_CHECK(n > 0);  // an answer within the receive bound
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(sock);
    // Each answer on the connection opens with a status line; none is the server's failure.
    for (std::size_t at = 0; at < reply.size();) {
        std::size_t head_end = reply.find("\r\n\r\n", at);
        if (reset && head_end == std::string::npos) break;
        FUZZ_CHECK(reply.compare(at, 9, "HTTP/1.1 ") == 0);
        FUZZ_CHECK(reply.compare(at + 9, 3, "500") != 0);
        FUZZ_CHECK(head_end != std::string::npos);
        std::string head = reply.substr(at, head_end - at);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // An answer to HEAD names its body's length without the body.
        if (reply.compare(head_end + 4, 9, "HTTP/1.1 ") == 0) {
            at = head_end + 4;
            continue;
        }
        std::size_t length = head.find("\r\ncontent-length: ");
        if (length == std::string::npos) break;  // a body to the end of the stream
        at = head_end + 4 + std::stoul(head.substr(length + 18));
    }
    return 0;
}
